/*
 * Holds the built-in table of shop rows, one aggregate per row index, and maps each row's Warning
 * to the text shown for it. Each row gives a scheme, a flag, search and price templates built from
 * the {_codepart_}, {_cleancodepart_}, {_brand_} and {_price_} tags, two optional text fields, a
 * country code or null, and a Warning. The fifth field is null in rows 0..45 and the sixth in rows
 * 0..24, while later rows give text, often empty. Only rows 47 and 94 use Scheme::Https, and only
 * rows 43 and 94 have the flag false.
 */
#include "harvest/detail/SiteRows.h"

#include <iterator>

namespace harvest::detail {

// Values are literal page text; tabs and the no-break space are escaped to stay visible.
const SiteRow kSiteRows[SiteCount] = {
    // 0 AT
    {Scheme::Http, true, u"/de/search_s_refoem_{_codepart_}.html",
     u"<span itemprop=\"brand\">{_brand_}</span> - </span>Ref.: {_codepart_}</a>", nullptr, nullptr,
     u"<meta itemprop=\"price\" content=\"{_price_}\" />", u"AT", Warning::None},
    // 1 BE
    {Scheme::Http, true, u"/fr/search_s_refoem_{_codepart_}.html",
     u"<span itemprop=\"brand\">{_brand_}</span> - </span>Réf : {_codepart_}</a>", nullptr, nullptr,
     u"<meta itemprop=\"price\" content=\"{_price_}\" />", u"BE", Warning::None},
    // 2 BG
    {Scheme::Http, true, u"/bg/search_s_refoem_{_codepart_}.html",
     u"<span itemprop=\"brand\">{_brand_}</span> - </span>Кат. №: {_codepart_}</a>", nullptr, nullptr,
     u"<meta itemprop=\"price\" content=\"{_price_}\" />", u"BG", Warning::None},
    // 3 CH
    {Scheme::Http, true, u"/de/search_s_refoem_{_codepart_}.html",
     u"<span itemprop=\"brand\">{_brand_}</span> - </span>Ref.: {_codepart_}</a>", nullptr, nullptr,
     u"<meta itemprop=\"price\" content=\"{_price_}\" />", u"CH", Warning::None},
    // 4 CZ
    {Scheme::Http, true, u"/cs/search_s_refoem_{_codepart_}.html",
     u"<span itemprop=\"brand\">{_brand_}</span> - </span>Ref.: {_codepart_}</a>", nullptr, nullptr,
     u"<meta itemprop=\"price\" content=\"{_price_}\" />", u"CZ", Warning::None},
    // 5 DE
    {Scheme::Http, true, u"/de/search_s_refoem_{_codepart_}.html",
     u"<span itemprop=\"brand\">{_brand_}</span> - </span>Ref.: {_codepart_}</a>", nullptr, nullptr,
     u"<meta itemprop=\"price\" content=\"{_price_}\" />", u"DE", Warning::None},
    // 6 DK
    {Scheme::Http, true, u"/da/search_s_refoem_{_codepart_}.html",
     u"<span itemprop=\"brand\">{_brand_}</span> - </span>Ref.: {_codepart_}</a>", nullptr, nullptr,
     u"<meta itemprop=\"price\" content=\"{_price_}\" />", u"DK", Warning::None},
    // 7 ES
    {Scheme::Http, true, u"/es/search_s_refoem_{_codepart_}.html",
     u"<span itemprop=\"brand\">{_brand_}</span> - </span>Ref.: {_codepart_}</a>", nullptr, nullptr,
     u"<meta itemprop=\"price\" content=\"{_price_}\" />", u"ES", Warning::None},
    // 8 FI
    {Scheme::Http, true, u"/fi/search_s_refoem_{_codepart_}.html",
     u"<span itemprop=\"brand\">{_brand_}</span> - </span>Viite: {_codepart_}</a>", nullptr, nullptr,
     u"<meta itemprop=\"price\" content=\"{_price_}\" />", u"FI", Warning::None},
    // 9 FR
    {Scheme::Http, true, u"/search_s_refoem_{_codepart_}.html",
     u"<span itemprop=\"brand\">{_brand_}</span> - </span>Réf : {_codepart_}</a>", nullptr, nullptr,
     u"<meta itemprop=\"price\" content=\"{_price_}\" />", u"FR", Warning::None},
    // 10 GF
    {Scheme::Http, true, u"/fr/search_s_refoem_{_codepart_}.html",
     u"<span itemprop=\"brand\">{_brand_}</span> - </span>Réf : {_codepart_}</a>", nullptr, nullptr,
     u"<meta itemprop=\"price\" content=\"{_price_}\" />", u"GF", Warning::None},
    // 11 GP
    {Scheme::Http, true, u"/fr/search_s_refoem_{_codepart_}.html",
     u"<span itemprop=\"brand\">{_brand_}</span> - </span>Réf : {_codepart_}</a>", nullptr, nullptr,
     u"<meta itemprop=\"price\" content=\"{_price_}\" />", u"GP", Warning::None},
    // 12 GR
    {Scheme::Http, true, u"/el/search_s_refoem_{_codepart_}.html",
     u"<span itemprop=\"brand\">{_brand_}</span> - </span>Κωδ.: {_codepart_}</a>", nullptr, nullptr,
     u"<meta itemprop=\"price\" content=\"{_price_}\" />", u"GR", Warning::None},
    // 13 HU
    {Scheme::Http, true, u"/hu/search_s_refoem_{_codepart_}.html",
     u"<span itemprop=\"brand\">{_brand_}</span> - </span>Hiv.: {_codepart_}</a>", nullptr, nullptr,
     u"<meta itemprop=\"price\" content=\"{_price_}\" />", u"HU", Warning::None},
    // 14 IE
    {Scheme::Http, true, u"/en/search_s_refoem_{_codepart_}.html",
     u"<span itemprop=\"brand\">{_brand_}</span> - </span>Ref: {_codepart_}</a>", nullptr, nullptr,
     u"<meta itemprop=\"price\" content=\"{_price_}\" />", u"IE", Warning::None},
    // 15 IT
    {Scheme::Http, true, u"/it/search_s_refoem_{_codepart_}.html",
     u"<span itemprop=\"brand\">{_brand_}</span> - </span>Rif.: {_codepart_}</a>", nullptr, nullptr,
     u"<meta itemprop=\"price\" content=\"{_price_}\" />", u"IT", Warning::None},
    // 16 LU
    {Scheme::Http, true, u"/fr/search_s_refoem_{_codepart_}.html",
     u"<span itemprop=\"brand\">{_brand_}</span> - </span>Réf : {_codepart_}</a>", nullptr, nullptr,
     u"<meta itemprop=\"price\" content=\"{_price_}\" />", u"LU", Warning::None},
    // 17 MG
    {Scheme::Http, true, u"/fr/search_s_refoem_{_codepart_}.html",
     u"<span itemprop=\"brand\">{_brand_}</span> - </span>Réf : {_codepart_}</a>", nullptr, nullptr,
     u"<meta itemprop=\"price\" content=\"{_price_}\" />", u"MG", Warning::None},
    // 18 NL
    {Scheme::Http, true, u"/fl/search_s_refoem_{_codepart_}.html",
     u"<span itemprop=\"brand\">{_brand_}</span> - </span>Ref: {_codepart_}</a>", nullptr, nullptr,
     u"<meta itemprop=\"price\" content=\"{_price_}\" />", u"NL", Warning::None},
    // 19 NO
    {Scheme::Http, true, u"/no/search_s_refoem_{_codepart_}.html",
     u"<span itemprop=\"brand\">{_brand_}</span> - </span>Ref:{_codepart_}</a>", nullptr, nullptr,
     u"<meta itemprop=\"price\" content=\"{_price_}\" />", u"NO", Warning::None},
    // 20 PT
    {Scheme::Http, true, u"/pt/search_s_refoem_{_codepart_}.html",
     u"<span itemprop=\"brand\">{_brand_}</span> - </span>Ref.: {_codepart_}</a>", nullptr, nullptr,
     u"<meta itemprop=\"price\" content=\"{_price_}\" />", u"PT", Warning::None},
    // 21 RE
    {Scheme::Http, true, u"/fr/search_s_refoem_{_codepart_}.html",
     u"<span itemprop=\"brand\">{_brand_}</span> - </span>Réf : {_codepart_}</a>", nullptr, nullptr,
     u"<meta itemprop=\"price\" content=\"{_price_}\" />", u"RE", Warning::None},
    // 22 RO
    {Scheme::Http, true, u"/ro/search_s_refoem_{_codepart_}.html",
     u"<span itemprop=\"brand\">{_brand_}</span> - </span>Ref: {_codepart_}</a>", nullptr, nullptr,
     u"<meta itemprop=\"price\" content=\"{_price_}\" />", u"RO", Warning::None},
    // 23 SE
    {Scheme::Http, true, u"/sv/search_s_refoem_{_codepart_}.html",
     u"<span itemprop=\"brand\">{_brand_}</span> - </span>Ref: {_codepart_}</a>", nullptr, nullptr,
     u"<meta itemprop=\"price\" content=\"{_price_}\" />", u"SE", Warning::None},
    // 24 UK
    {Scheme::Http, true, u"/en/search_s_refoem_{_codepart_}.html",
     u"<span itemprop=\"brand\">{_brand_}</span> - </span>Ref: {_codepart_}</a>", nullptr, nullptr,
     u"<meta itemprop=\"price\" content=\"{_price_}\" />", u"UK", Warning::None},
    // 25 GR
    {Scheme::Http, true, u"/antallaktika/search?s={_codepart_}", u"{_brand_} - Κωδικός: {_cleancodepart_}",
     nullptr, u"", u"<span class=\"price\">{_price_}\u00A0€</span>", u"GR", Warning::None},
    // 26 GR
    {Scheme::Http, true, u"/antallaktika/search?s={_codepart_}", u"{_brand_} - Κωδικός: {_cleancodepart_}",
     nullptr, u"", u"<span class=\"price\">{_price_}\u00A0€</span>", u"GR", Warning::Spelling},
    // 27 SK
    {Scheme::Http, true,
     u"/inshop/scripts/shop.aspx?ClearSearch=1&action=DoTecDocSearch&searchcode={_codepart_}",
     u"code={_cleancodepart_}&manufacturer={_brand_}", nullptr, u" -", u"<strong>s DPH: {_price_}&nbsp;EUR",
     u"SK", Warning::None},
    // 28 SK
    {Scheme::Http, true,
     u"/inshop/scripts/shop.aspx?ClearSearch=1&action=DoTecDocSearch&searchcode={_codepart_}",
     u"code={_cleancodepart_}&manufacturer={_brand_}", nullptr, u" -",
     u">Cena: </span>{_price_}&nbsp;EUR</strong>", u"SK", Warning::None},
    // 29 SK
    {Scheme::Http, true, u"/cautare_articol/{_cleancodepart_}/{_codepart_}/xlang.html",
     u"{_brand_} ( {_codepart_} )", nullptr, u"",
     u"<div class=\"pretonline\"><b>Cena:  {_price_} EUR</b></div>", u"SK", Warning::None},
    // 30 SK
    {Scheme::Http, true, u"/partscatalogue/0,12-{_cleancodepart_}.aspx", u"{_brand_} {_codepart_}", nullptr,
     u"", u"class=\"partscontrol-box-articles-price-gross\">{_price_} EUR", u"SK", Warning::None},
    // 31 SK
    {Scheme::Http, true, u"/Search/Number?number={_cleancodepart_}", u"{_brand_} {_codepart_}", nullptr, u"",
     u"<p class=\"ArticlePrice Current\">{_price_} <span class=\"Currency\">", u"SK", Warning::None},
    // 32 US
    {Scheme::Http, true, u"/sch/i.html?_nkw={_brand_}+%3D+{_codepart_}&_sacat=0&_sop=",
     u"{_brand_} {_codepart_}", nullptr, u"", u"\t\t\t\t\t${_price_}</span>", u"US", Warning::Ebay},
    // 33 AT
    {Scheme::Http, true, u"/sch/i.html?_nkw={_brand_}+%3D+{_codepart_}&_sacat=0&_sop=",
     u"{_brand_} {_codepart_}", nullptr, u"", u"\t\t\t\t\t<b>EUR</b> {_price_}</span>", u"AT", Warning::Ebay},
    // 34 BE
    {Scheme::Http, true, u"/sch/i.html?_nkw={_brand_}+%3D+{_codepart_}&_sacat=0&_sop=",
     u"{_brand_} {_codepart_}", nullptr, u"", u"\t\t\t\t\t<b>EUR</b> {_price_}</span>", u"BE", Warning::Ebay},
    // 35 DE
    {Scheme::Http, true, u"/sch/i.html?_nkw={_brand_}+%3D+{_codepart_}&_sacat=0&_sop=",
     u"{_brand_} {_codepart_}", nullptr, u"", u"\t\t\t\t\t<b>EUR</b> {_price_}</span>", u"DE", Warning::Ebay},
    // 36 IE
    {Scheme::Http, true, u"/sch/i.html?_nkw={_brand_}+%3D+{_codepart_}&_sacat=0&_sop=",
     u"{_brand_} {_codepart_}", nullptr, u"", u"\t\t\t\t\t<b>EUR</b> {_price_}</span>", u"IE", Warning::Ebay},
    // 37 IT
    {Scheme::Http, true, u"/sch/i.html?_nkw={_brand_}+%3D+{_codepart_}&_sacat=0&_sop=",
     u"{_brand_} {_codepart_}", nullptr, u"", u"\t\t\t\t\t<b>EUR</b> {_price_}</span>", u"IT", Warning::Ebay},
    // 38 NL
    {Scheme::Http, true, u"/sch/i.html?_nkw={_brand_}+%3D+{_codepart_}&_sacat=0&_sop=",
     u"{_brand_} {_codepart_}", nullptr, u"", u"\t\t\t\t\t<b>EUR</b> {_price_}</span>", u"NL", Warning::Ebay},
    // 39 CH
    {Scheme::Http, true, u"/sch/i.html?_nkw={_brand_}+%3D+{_codepart_}&_sacat=0&_sop=",
     u"{_brand_} {_codepart_}", nullptr, u"", u"<b>CHF</b> {_price_}</span>", u"CH", Warning::Ebay},
    // 40 UK
    {Scheme::Http, true, u"/sch/i.html?_nkw={_brand_}+%3D+{_codepart_}&_sacat=0&_sop=",
     u"{_brand_} {_codepart_}", nullptr, u"", u"£{_price_}</span>", u"UK", Warning::Ebay},
    // 41 ES
    {Scheme::Http, true, u"/Catalog/PartsList/Find?toFind={_cleancodepart_}", u"{_brand_} {_codepart_}\" ",
     nullptr, u"", u"<span class=\"toprouge\">{_price_} € IVA Inc.<br />", nullptr, Warning::None},
    // 42 DE
    {Scheme::Http, true, u"/suche.html?keyword={_cleancodepart_}", u"<b>Art. Nr: {_codepart_}</b>", nullptr,
     u"", u"<div class=\"price\">{_price_}&nbsp;&euro;</div>", nullptr, Warning::Spelling},
    // 43 SK
    {Scheme::Http, false, u"/spares-search.html?keyword={_cleancodepart_}",
     u"<b>Položka č.: {_codepart_}</b>", nullptr, u"", u"<span class=\"new_pr\">{_price_}&nbsp;&euro;</span>",
     nullptr, Warning::Spelling},
    // 44 NO
    {Scheme::Http, true, u"/suche.html?keyword={_cleancodepart_}", u"<b>Varenr: {_codepart_}</b>", nullptr,
     u"", u"<span class=\"new_pr\">{_price_}&nbsp;kr</span>", nullptr, Warning::Spelling},
    // 45 SK
    {Scheme::Http, true, u"/Search/Number?number={_cleancodepart_}", u"{_brand_} {_codepart_}", nullptr, u"",
     u"<p class=\"ArticlePrice Current\">{_price_} <", nullptr, Warning::None},
    // 46
    {Scheme::Http, true, u"/referencia.html?ref={_codepart_}", u"ref.<strong>{_codepart_}</strong><", u"",
     u"", u"</a>&nbsp;({_price_}&nbsp;&euro;*)</li>", nullptr, Warning::Spelling},
    // 47 DE
    {Scheme::Https, true, u"/products/id/0/{_cleancodepart_}/list-1-20-0", u">{_brand_}</div>",
     u"<span >{_codepart_}</span>", u" ", u"<span class=\"lb_price\"><b>{_price_}&nbsp;EUR</b></span>",
     nullptr, Warning::Spelling},
    // 48 BG
    {Scheme::Http, true, u"/search/?q={_cleancodepart_}", u"{_brand_} {_codepart_}", u"", u"",
     u"<span itemprop=\"price\">{_price_}</span>", nullptr, Warning::Spelling},
    // 49 SK
    {Scheme::Http, true, u"/vyhladavanie-a7?q={_cleancodepart_}", u"{_brand_} {_codepart_}", u"", u"",
     u"<strong>{_price_} €</strong>", nullptr, Warning::None},
    // 50 CZ
    {Scheme::Http, true, u"/?searchInput={_cleancodepart_}", u"{_brand_} {_codepart_}", u"", u"",
     u">({_price_} Kč)</span>", nullptr, Warning::Spelling},
    // 51 AT
    {Scheme::Http, true, u"/search?keyword={_cleancodepart_}", u">{_brand_}",
     u"<span class=\"article_number\">Artikelnummer: {_codepart_}</span>", u"",
     u"<meta itemprop=\"price\" content=\"{_price_}\" />", nullptr, Warning::None},
    // 52 DE
    {Scheme::Http, true, u"/search?keyword={_cleancodepart_}", u">{_brand_}",
     u"<span class=\"article_number\">Artikelnummer: {_codepart_}</span>", u"",
     u"<meta itemprop=\"price\" content=\"{_price_}\" />", nullptr, Warning::None},
    // 53 BG
    {Scheme::Http, true, u"/search?keyword={_cleancodepart_}", u">{_brand_}",
     u"<span class=\"article_number\">Номер на артикул: {_codepart_}</span>", u"",
     u"<meta itemprop=\"price\" content=\"{_price_}\" />", nullptr, Warning::None},
    // 54 LU
    {Scheme::Http, true, u"/search?keyword={_cleancodepart_}", u">{_brand_}",
     u"<span class=\"article_number\">Artikelnummer: {_codepart_}</span>", u"",
     u"<meta itemprop=\"price\" content=\"{_price_}\" />", nullptr, Warning::None},
    // 55 EE
    {Scheme::Http, true, u"/search?keyword={_cleancodepart_}", u">{_brand_}",
     u"<span class=\"article_number\">Artikli number: {_codepart_}</span>", u"",
     u"<meta itemprop=\"price\" content=\"{_price_}\" />", nullptr, Warning::None},
    // 56 DK
    {Scheme::Http, true, u"/search?keyword={_cleancodepart_}", u">{_brand_}",
     u"<span class=\"article_number\">Varenummer: {_codepart_}</span>", u"",
     u"<meta itemprop=\"price\" content=\"{_price_}\" />", nullptr, Warning::None},
    // 57 CZ
    {Scheme::Http, true, u"/search?keyword={_cleancodepart_}", u">{_brand_}",
     u"<span class=\"article_number\">Číslo produktu: {_codepart_}</span>", u"",
     u"<meta itemprop=\"price\" content=\"{_price_}\" />", nullptr, Warning::None},
    // 58 BE
    {Scheme::Http, true, u"/search?keyword={_cleancodepart_}", u">{_brand_}",
     u"<span class=\"article_number\">artikelnummer: {_codepart_}</span>", u"",
     u"<meta itemprop=\"price\" content=\"{_price_}\" />", nullptr, Warning::None},
    // 59 ES
    {Scheme::Http, true, u"/search?keyword={_cleancodepart_}", u">{_brand_}",
     u"<span class=\"article_number\">Número de artículo: {_codepart_}</span>", u"",
     u"<li><span class=\"lc\">Nuestro precio</span><span class=\"rc\">{_price_} &euro;</span></li>", nullptr,
     Warning::None},
    // 60 FI
    {Scheme::Http, true, u"/search?keyword={_cleancodepart_}", u">{_brand_}",
     u"<span class=\"article_number\">Tuotenumero: {_codepart_}</span>", u"",
     u"<meta itemprop=\"price\" content=\"{_price_}\" />", nullptr, Warning::None},
    // 61 FR
    {Scheme::Http, true, u"/search?keyword={_cleancodepart_}", u">{_brand_}",
     u"<span class=\"article_number\">UGS: {_codepart_}</span>", u"",
     u"<meta itemprop=\"price\" content=\"{_price_}\" />", nullptr, Warning::None},
    // 62 UK
    {Scheme::Http, true, u"/search?keyword={_cleancodepart_}", u">{_brand_}",
     u"<span class=\"article_number\">Number of article: {_codepart_}</span>", u"",
     u"<meta itemprop=\"price\" content=\"{_price_}\" />", nullptr, Warning::None},
    // 63 GR
    {Scheme::Http, true, u"/search?keyword={_cleancodepart_}", u">{_brand_}",
     u"<span class=\"article_number\">Αριθμός προϊόντος: {_codepart_}</span>", u"",
     u"<meta itemprop=\"price\" content=\"{_price_}\" />", nullptr, Warning::None},
    // 64 HU
    {Scheme::Http, true, u"/search?keyword={_cleancodepart_}", u">{_brand_}",
     u"<span class=\"article_number\">cikkszám: {_codepart_}</span>", u"",
     u"<meta itemprop=\"price\" content=\"{_price_}\" />", nullptr, Warning::None},
    // 65 IT
    {Scheme::Http, true, u"/search?keyword={_cleancodepart_}", u">{_brand_}",
     u"<span class=\"article_number\">Numero articolo: {_codepart_}</span>", u"",
     u"<meta itemprop=\"price\" content=\"{_price_}\" />", nullptr, Warning::None},
    // 66 LT
    {Scheme::Http, true, u"/search?keyword={_cleancodepart_}", u">{_brand_}",
     u"<span class=\"article_number\">Prekės numeris: {_codepart_}</span>", u"",
     u"<meta itemprop=\"price\" content=\"{_price_}\" />", nullptr, Warning::None},
    // 67 LV
    {Scheme::Http, true, u"/search?keyword={_cleancodepart_}", u">{_brand_}",
     u"<span class=\"article_number\">Produktu skaits: {_codepart_}</span>", u"",
     u"<meta itemprop=\"price\" content=\"{_price_}\" />", nullptr, Warning::None},
    // 68 NL
    {Scheme::Http, true, u"/search?keyword={_cleancodepart_}", u">{_brand_}",
     u"<span class=\"article_number\">artikelnummer: {_codepart_}</span>", u"",
     u"<meta itemprop=\"price\" content=\"{_price_}\" />", nullptr, Warning::None},
    // 69 NO
    {Scheme::Http, true, u"/search?keyword={_cleancodepart_}", u">{_brand_}",
     u"<span class=\"article_number\">Artikkelnummer: {_codepart_}</span>", u"",
     u"<meta itemprop=\"price\" content=\"{_price_}\" />", nullptr, Warning::None},
    // 70 PL
    {Scheme::Http, true, u"/search?keyword={_cleancodepart_}", u">{_brand_}",
     u"<span class=\"article_number\">Numer artykułu: {_codepart_}</span>", u"",
     u"<meta itemprop=\"price\" content=\"{_price_}\" />", nullptr, Warning::None},
    // 71 PT
    {Scheme::Http, true, u"/search?keyword={_cleancodepart_}", u">{_brand_}",
     u"<span class=\"article_number\">Número de artigo: {_codepart_}</span>", u"",
     u"<li><span class=\"lc\">O nosso Preço</span><span class=\"rc\">{_price_} &euro;</span></li>", nullptr,
     Warning::None},
    // 72 RO
    {Scheme::Http, true, u"/search?keyword={_cleancodepart_}", u">{_brand_}",
     u"<span class=\"article_number\">Numărul articolului: {_codepart_}</span>", u"",
     u"<meta itemprop=\"price\" content=\"{_price_}\" />", nullptr, Warning::None},
    // 73 SE
    {Scheme::Http, true, u"/search?keyword={_cleancodepart_}", u">{_brand_}",
     u"<span class=\"article_number\">Artikelnummer: {_codepart_}</span>", u"",
     u"<meta itemprop=\"price\" content=\"{_price_}\" />", nullptr, Warning::None},
    // 74 SI
    {Scheme::Http, true, u"/search?keyword={_cleancodepart_}", u">{_brand_}",
     u"<span class=\"article_number\">Številka izdelka: {_codepart_}</span>", u"",
     u"<meta itemprop=\"price\" content=\"{_price_}\" />", nullptr, Warning::None},
    // 75 SK
    {Scheme::Http, true, u"/search?keyword={_cleancodepart_}", u">{_brand_}",
     u"<span class=\"article_number\">Číslo produktu: {_codepart_}</span>", u"",
     u"<meta itemprop=\"price\" content=\"{_price_}\" />", nullptr, Warning::None},
    // 76 DE
    {Scheme::Http, true, u"/catalogsearch/result/?q={_cleancodepart_}", u"title=\"{_brand_} ",
     u" {_codepart_}\" class=\"product-detail-text\">", u"", u"<span class=\"price\">{_price_}€</span>",
     nullptr, Warning::Spelling},
    // 77 BE
    {Scheme::Http, true, u"/part-finder?keyword={_cleancodepart_}", u"{_brand_} {_codepart_}", u"", u"",
     u"<span>{_price_}&nbsp;&euro;</span>", nullptr, Warning::None},
    // 78 BE
    {Scheme::Http, true, u"/zoeken?keyword={_cleancodepart_}", u"{_brand_} {_codepart_}", u"", u"",
     u"<span>{_price_}&nbsp;&euro;</span>", nullptr, Warning::None},
    // 79 DK
    {Scheme::Http, true, u"/ersatzteile-suche?keyword={_cleancodepart_}", u"{_brand_} {_codepart_}", u"", u"",
     u"<span>{_price_}&nbsp;kr.</span>", nullptr, Warning::None},
    // 80 PT
    {Scheme::Http, true, u"/ersatzteile-suche?keyword={_cleancodepart_}", u"{_brand_} {_codepart_}", u"", u"",
     u"<span>{_price_}&nbsp;&euro;</span>", nullptr, Warning::None},
    // 81 SE
    {Scheme::Http, true, u"/ersatzteile-suche?keyword={_cleancodepart_}", u"{_brand_} {_codepart_}", u"", u"",
     u"<span>{_price_}&nbsp;kr</span>", nullptr, Warning::None},
    // 82 NO
    {Scheme::Http, true, u"/ersatzteile-suche?keyword={_cleancodepart_}", u"{_brand_} {_codepart_}", u"", u"",
     u"<span>{_price_}&nbsp;kr</span>", nullptr, Warning::None},
    // 83 NL
    {Scheme::Http, true, u"/ersatzteile-suche?keyword={_cleancodepart_}", u"{_brand_} {_codepart_}", u"", u"",
     u"<span>{_price_}&nbsp;&euro;</span>", nullptr, Warning::None},
    // 84 FI
    {Scheme::Http, true, u"/ersatzteile-suche?keyword={_cleancodepart_}", u"{_brand_} {_codepart_}", u"", u"",
     u"<span>{_price_}&nbsp;&euro;</span>", nullptr, Warning::None},
    // 85 CH
    {Scheme::Http, true, u"/ersatzteile-suche?keyword={_cleancodepart_}", u"{_brand_} {_codepart_}", u"", u"",
     u"<span>{_price_}&nbsp;CHF</span>", nullptr, Warning::None},
    // 86 IT
    {Scheme::Http, true, u"/ersatzteile-suche?keyword={_cleancodepart_}", u"{_brand_} {_codepart_}", u"", u"",
     u"<span>{_price_}&nbsp;&euro;</span>", nullptr, Warning::None},
    // 87 FR
    {Scheme::Http, true, u"/part-finder?keyword={_cleancodepart_}", u"{_brand_} {_codepart_}", u"", u"",
     u"<span>{_price_}&nbsp;&euro;</span>", nullptr, Warning::None},
    // 88 ES
    {Scheme::Http, true, u"/ersatzteile-suche?keyword={_cleancodepart_}", u"{_brand_} {_codepart_}", u"", u"",
     u"<span>{_price_}&nbsp;&euro;</span>", nullptr, Warning::None},
    // 89 DE
    {Scheme::Http, true, u"/ersatzteile-suche?keyword={_cleancodepart_}", u"{_brand_} {_codepart_}", u"", u"",
     u"<span>{_price_}&nbsp;&euro;</span>", nullptr, Warning::None},
    // 90 AT
    {Scheme::Http, true, u"/ersatzteile-suche?keyword={_cleancodepart_}", u"{_brand_} {_codepart_}", u"", u"",
     u"<span>{_price_}&nbsp;&euro;</span>", nullptr, Warning::None},
    // 91
    {Scheme::Http, true, u"/recherche?q={_cleancodepart_}", u"{_brand_} {_codepart_}", u"", u"",
     u"<p class=\"prix\">{_price_} € </p>", nullptr, Warning::SpellingOrBrand},
    // 92 DE
    {Scheme::Http, true, u"/autoteile/teile-g10001.html?q={_cleancodepart_}", u"\"{_brand_} {_codepart_}\"",
     u"", u"", u"<div class=\"price\" itemprop=\"price\"><strong>{_price_} EUR</strong></div>", nullptr,
     Warning::None},
    // 93
    {Scheme::Http, true, u"/rechercher?keyword={_cleancodepart_}", u"{_codepart_} des {_brand_}", u"", u"",
     u"<span class=\"old_pr\">{_price_}&nbsp;&euro;</span>", nullptr, Warning::None},
    // 94 RO
    {Scheme::Https, false, u"/piese-auto?c={_cleancodepart_}&type=t", u"{_brand_} {_codepart_}</a>", u"", u"",
     u"<skm itemprop=\"price\">{_price_} Lei</skm>", nullptr, Warning::None},
    // 95 RO
    {Scheme::Http, true, u"/cautare-dupa-cod-produs?search={_cleancodepart_}",
     u"<span class=\"sku_prod\">{_codepart_}</span>",
     u"<span class=\"mfname\">\t\t\t\t\t\t\t\t\t\t\t\t\t{_brand_}\t\t\t\t\t\t\t\t\t\t\t</span>", u"",
     u"<span class=\"price-magazin\">{_price_} Ron</span>", nullptr, Warning::None},
};

static_assert(std::size(kSiteRows) == SiteCount);

// Returns the fixed English warning text for a row's Warning, or an empty string for
// Warning::None; the text is built as a literal and is not translated.
QString WarningText(Warning warning)
{
    // Each of the four enumerators has a case and there is no default; any other value falls
    // through to the empty return.
    switch (warning) {
    case Warning::None:
        // None breaks out rather than returning, so it shares the empty result at the end.
        break;
    // In the built-in table this warning belongs to rows 26, 42, 43, 44, 46, 47, 48, 50 and 76.
    case Warning::Spelling:
        // Each of the three texts begins with "!!!", so it stands out where it is shown next to a
        // row.
        return QStringLiteral(
            "!!! errors may occur for some brands where parts codes do not match with correct spelling");
    // Used only by rows 32..40, which share one search path with {_brand_} and {_codepart_} in its
    // query, and the same "{_brand_} {_codepart_}" template, and differ only in country code and
    // price template.
    case Warning::Ebay:
        return QStringLiteral("!!! Here errors may occur, as this web-site does not have a standardization "
                              "of writing brand names and code parts.");
    // Used only by row 91 in the built-in table, whose price template ends in a paragraph with a
    // euro sign.
    case Warning::SpellingOrBrand:
        return QStringLiteral("!!! errors may occur for some brands where parts codes or modified name brand "
                              "do not match with correct spelling");
    }
    // Reached for Warning::None and for any value that is none of the four enumerators.
    return QString();
}

} // namespace harvest::detail
