#pragma once
// Result pages and the price each way of reading the price text takes from them, for the brand
// "BOSCH" and the part number "0 986" with an empty strip set. Shared by the tests of the price
// reading and of both workers that use it.

namespace pagecases {

struct PageCase
{
    const char* name;
    const char16_t* page;
    const char16_t* startLine;
    const char16_t* nextStartLine;
    const char16_t* price;
    double trimmed; // the comparison on a plain-http page
    double asCut;   // the price export, and the comparison on an https page
};

inline const char16_t* const kStart = u"{_brand_} {_codepart_}";
inline const char16_t* const kPrice = u"<b>{_price_} €</b>";

inline const PageCase kPageCases[] = {
    {"found", u"<li>BOSCH 0 986</li><b>12,50 €</b>", kStart, u"", kPrice, 12.5, 12.5},
    {"dot decimal", u"BOSCH 0 986 <b>12.50 €</b>", kStart, u"", kPrice, 12.5, 12.5},
    {"start line twice", u"BOSCH 0 986 <b>5,00 €</b> BOSCH 0 986 <b>7,00 €</b>", kStart, u"", kPrice, 5, 5},
    {"price before the start line too", u"<b>1,00 €</b> BOSCH 0 986 <b>2,00 €</b>", kStart, u"", kPrice, 2,
     2},
    {"next start line missing", u"BOSCH 0 986 <b>3,00 €</b>", kStart, u"<i>none</i>", kPrice, 3, 3},
    {"next start line cuts again",
     u">BOSCH <b>1,00 €</b><span>Art 1 111</span><b>2,00 €</b><span>Art 0 986</span><b>3,00 €</b>",
     u">{_brand_}", u"<span>Art {_codepart_}</span>", kPrice, 3, 3},
    {"next start line only before the start line", u"<span>Art 0 986</span> >BOSCH <b>4,00 €</b>",
     u">{_brand_}", u"<span>Art {_codepart_}</span>", kPrice, 4, 4},
    {"blank next start line is no marker", u"BOSCH 0 986 <b>4,50 €</b>", kStart, u"  ", kPrice, 4.5, 4.5},
    {"prefix only before the start line", u"<b>9,99 €</b> BOSCH 0 986 no price", kStart, u"", kPrice, 0, 0},
    {"no-break space grouping", u"BOSCH 0 986 <b> 1\u00A0234,56 €</b>", kStart, u"", kPrice, 1234.56, 0},
    {"leading no-break space", u"BOSCH 0 986 <b>\u00A012,50 €</b>", kStart, u"", kPrice, 12.5, 0},
    {"blanks around the price", u"BOSCH 0 986 <b>\t12,50 €</b>", kStart, u"", kPrice, 12.5, 12.5},
    {"upper-case placeholders", u"BOSCH 0 986 <b>6 €</b>", u"{_BRAND_} {_CODEPART_}", u"", kPrice, 6, 6},
    {"clean code in the start line", u"code=0986 <b>8 €</b>", u"code={_cleancodepart_}", u"", kPrice, 8, 8},
    {"pattern without price mark", u"BOSCH 0 986 <b>12,50 €</b>", kStart, u"", u"<b>", 0, 0},
    {"empty start line", u"BOSCH 0 986 <b>12,50 €</b>", u"", u"", kPrice, 0, 0},
    {"start line is case-sensitive", u"bosch 0 986 <b>12,50 €</b>", kStart, u"", kPrice, 0, 0},
    {"suffix missing", u"BOSCH 0 986 <b>12,50 EUR", kStart, u"", kPrice, 0, 0},
    {"not a number", u"BOSCH 0 986 <b>call us €</b>", kStart, u"", kPrice, 0, 0},
    {"grouped with dot and comma", u"BOSCH 0 986 <b>1.234,56 €</b>", kStart, u"", kPrice, 0, 0},
    {"negative", u"BOSCH 0 986 <b>-5 €</b>", kStart, u"", kPrice, -5, -5},
    {"exponent", u"BOSCH 0 986 <b>1,5e2 €</b>", kStart, u"", kPrice, 150, 150},
};

} // namespace pagecases
