/*
 * Checks the built-in site table row by row against a JSON description kept with the tests, and
 * the lookups built on it: fields, captions, hosts, schemes, home pages, the per-row sort choice
 * held in the settings file, and the override that swaps the table. Templates are tagged text read
 * back with SiteField, and the rows tried out of range read empty. The sort tests write the
 * settings file in a temporary folder and then look the template up again, since the choice is
 * read at lookup. Tests that swap the table put the earlier override back, through SiteRows or by
 * hand.
 */
#include "harvest/SiteTable.h"
#include "harvest/SiteHosts.h"
#include "tests/fixtures/QtPrinters.h"

#include "platform/Error.h"
#include "settings/SettingsFiles.h"
#include "settings/SettingsStore.h"
#include "tests/fixtures/ShellRecorder.h"
#include "tests/fixtures/TempDir.h"
#include "tests/harvest/SiteRowsScope.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <thread>
#include <vector>

namespace {

// The six tags a template can carry; loops over them check every field of a row at once.
const char* const Tags[] = {"url",     "searchpage", "getstartline", "getnextstartline", "cleancodepartonly",
                            "getprice"};

using fixtures::ShellRecorder;
using fixtures::Std;

// The expected rows, read from the site table's description independently of the table's source.
QJsonArray ExpectedRows()
{
    QFile file(QStringLiteral(CORVINEL_HARVEST_TEST_DATA "/site_rows.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).array();
}

// The JSON keeps hosts out as {host} and {HOST}, filled here from SiteHost in lower and upper
// case, so the description fits whatever hosts a deployment uses.
QString WithHost(QString text, int row)
{
    return text.replace(QLatin1String("{host}"), SiteHost(row))
        .replace(QLatin1String("{HOST}"), SiteHost(row).toUpper());
}

QString Field(int row, const char* tag, const QString& folder)
{
    return SiteField(SiteTemplate(row, folder), QString::fromLatin1(tag));
}

// Each expected object names its own row, so a reordered description fails on the index check.
// Both caption lookups, the sort key and the home page are compared too, a missing "ebaykey"
// reading as empty.
TEST(SiteTable, EveryRowMatchesExpectedTexts)
{
    fixtures::TempDir dir; // no settings file: every eBay row uses the default sort
    const QJsonArray rows = ExpectedRows();
    ASSERT_EQ(rows.size(), SiteCount);
    const QStringList captions = SupplierCaptions();
    ASSERT_EQ(captions.size(), SiteCount);

    for (int r = 0; r < SiteCount; ++r) {
        SCOPED_TRACE("row " + std::to_string(r));
        const QJsonObject expected = rows[r].toObject();
        EXPECT_EQ(expected.value(QLatin1String("row")).toInt(-1), r);

        const QString templ = SiteTemplate(r, dir.folder());
        EXPECT_EQ(Std(templ), Std(WithHost(expected.value(QLatin1String("template")).toString(), r)));
        for (const char* tag : Tags) {
            // null in the data: the tag is absent, which reads as empty
            EXPECT_EQ(Std(SiteField(templ, QString::fromLatin1(tag))),
                      Std(WithHost(expected.value(QLatin1String(tag)).toString(), r)))
                << tag;
        }
        EXPECT_EQ(Std(captions[r]), Std(WithHost(expected.value(QLatin1String("caption")).toString(), r)));
        EXPECT_EQ(Std(SupplierCaption(r)), Std(captions[r]));
        EXPECT_EQ(Std(EbaySortKey(r)), Std(expected.value(QLatin1String("ebaykey")).toString()));
        EXPECT_EQ(Std(SiteHomePage(r, dir.folder())),
                  Std(WithHost(expected.value(QLatin1String("url")).toString(), r)));
    }
}

// One hand-checked field: row, tag and the exact text expected.
struct Spot
{
    int row;
    const char* tag;
    const char16_t* value;
};

// Rows whose texts are easy to get wrong: invisible characters, inner quotes, edge spaces,
// non-Latin labels. Written by hand.
TEST(SiteTable, TrickyRowsSpotChecks)
{
    fixtures::TempDir dir;
    // Values are UTF-16 literals so tabs, non-breaking spaces, Greek and Cyrillic labels and inner
    // quotes compare exactly; leading and trailing spaces, as in rows 41 and 76, are part of the
    // expected text.
    const Spot spots[] = {
        {25, "getprice", u"<span class=\"price\">{_price_}\u00A0€</span>"},
        {26, "getstartline", u"{_brand_} - Κωδικός: {_cleancodepart_}"},
        {32, "getprice", u"\t\t\t\t\t${_price_}</span>"},
        {38, "getprice", u"\t\t\t\t\t<b>EUR</b> {_price_}</span>"},
        {39, "getprice", u"<b>CHF</b> {_price_}</span>"},
        {40, "getprice", u"£{_price_}</span>"},
        {95, "getnextstartline",
         u"<span class=\"mfname\">\t\t\t\t\t\t\t\t\t\t\t\t\t{_brand_}\t\t\t\t\t\t\t\t\t\t\t</span>"},
        {92, "getstartline", u"\"{_brand_} {_codepart_}\""},
        {41, "getstartline", u"{_brand_} {_codepart_}\" "},
        {76, "getstartline", u"title=\"{_brand_} "},
        {76, "getnextstartline", u" {_codepart_}\" class=\"product-detail-text\">"},
        {29, "getprice", u"<div class=\"pretonline\"><b>Cena:  {_price_} EUR</b></div>"},
        {27, "cleancodepartonly", u" -"},
        {47, "cleancodepartonly", u" "},
        {2, "getstartline", u"<span itemprop=\"brand\">{_brand_}</span> - </span>Кат. №: {_codepart_}</a>"},
        {12, "getstartline", u"<span itemprop=\"brand\">{_brand_}</span> - </span>Κωδ.: {_codepart_}</a>"},
        {19, "getstartline", u"<span itemprop=\"brand\">{_brand_}</span> - </span>Ref:{_codepart_}</a>"},
        {43, "getstartline", u"<b>Položka č.: {_codepart_}</b>"},
        {53, "getnextstartline", u"<span class=\"article_number\">Номер на артикул: {_codepart_}</span>"},
        {63, "getnextstartline", u"<span class=\"article_number\">Αριθμός προϊόντος: {_codepart_}</span>"},
        {66, "getnextstartline", u"<span class=\"article_number\">Prekės numeris: {_codepart_}</span>"},
        {70, "getnextstartline", u"<span class=\"article_number\">Numer artykułu: {_codepart_}</span>"},
        {72, "getnextstartline", u"<span class=\"article_number\">Numărul articolului: {_codepart_}</span>"},
        {74, "getnextstartline", u"<span class=\"article_number\">Številka izdelka: {_codepart_}</span>"},
        {71, "getprice",
         u"<li><span class=\"lc\">O nosso Preço</span><span class=\"rc\">{_price_} &euro;</span></li>"},
        {50, "getprice", u">({_price_} Kč)</span>"},
        {79, "getprice", u"<span>{_price_}&nbsp;kr.</span>"},
        {85, "getprice", u"<span>{_price_}&nbsp;CHF</span>"},
        {78, "searchpage", u"/zoeken?keyword={_cleancodepart_}"},
        {9, "searchpage", u"/search_s_refoem_{_codepart_}.html"},
    };
    for (const Spot& s : spots) {
        const QString actual = Field(s.row, s.tag, dir.folder());
        const QString value = QString::fromUtf16(s.value);
        // A search page starts with its scheme and host, which vary by deployment, so only the
        // part from "://" plus host onward is compared.
        if (QLatin1String(s.tag) == QLatin1String("searchpage")) {
            EXPECT_TRUE(actual.endsWith(QLatin1String("://") + SiteHost(s.row) + value))
                << s.row << " " << Std(actual);
        } else {
            EXPECT_EQ(Std(actual), Std(value)) << "row " << s.row << " " << s.tag;
        }
    }
    // Counted because printed strings hide them: row 95's next start line holds 13 tabs before the
    // brand and 11 after, 24 in all, and row 25's price pattern one non-breaking space.
    EXPECT_EQ(Field(95, "getnextstartline", dir.folder()).count(QLatin1Char('\t')), 24);
    EXPECT_EQ(Field(25, "getprice", dir.folder()).count(QChar(0x00A0)), 1);
}

// Only rows 47 and 94 use https; rows 43 and 94 give a home page without the trailing slash, and
// every search page still begins with its origin and a slash.
TEST(SiteTable, SchemesAndHomePages)
{
    fixtures::TempDir dir;
    for (int r = 0; r < SiteCount; ++r) {
        const QString scheme = (r == 47 || r == 94) ? QStringLiteral("https://") : QStringLiteral("http://");
        const QString origin = scheme + SiteHost(r);
        const QString url = (r == 43 || r == 94) ? origin : origin + QLatin1Char('/');
        EXPECT_EQ(Std(Field(r, "url", dir.folder())), Std(url)) << r;
        EXPECT_TRUE(Field(r, "searchpage", dir.folder()).startsWith(origin + QLatin1Char('/'))) << r;
    }
}

TEST(SiteTable, OutOfRangeRowsAreEmpty)
{
    fixtures::TempDir dir;
    // Negative rows, 96 and both int extremes read empty from every lookup, built-in or not, and
    // never count as sort rows.
    for (int r : {-1, 96, INT_MIN, INT_MAX}) {
        EXPECT_TRUE(SiteTemplate(r, dir.folder()).isEmpty()) << r;
        EXPECT_TRUE(BuiltInSiteTemplate(r, dir.folder()).isEmpty()) << r;
        for (const char* tag : Tags)
            EXPECT_TRUE(Field(r, tag, dir.folder()).isEmpty()) << r << tag;
        EXPECT_TRUE(SupplierCaption(r).isEmpty()) << r;
        EXPECT_TRUE(SiteHost(r).isEmpty()) << r;
        EXPECT_FALSE(IsEbaySite(r)) << r;
        EXPECT_TRUE(EbaySortKey(r).isEmpty()) << r;
    }
}

// Row 5 lacks the next start line tag and row 48 has it empty; SiteField reads both as empty,
// while the typed fields tested at the end keep the two apart.
TEST(SiteTable, AbsentAndEmptyTagsBothReadEmpty)
{
    fixtures::TempDir dir;
    const QString family1 = SiteTemplate(5, dir.folder());
    const QString row48 = SiteTemplate(48, dir.folder());
    EXPECT_FALSE(family1.contains(QLatin1String("getnextstartline")));
    EXPECT_TRUE(row48.contains(QLatin1String("<#getnextstartline></#getnextstartline>")));
    EXPECT_TRUE(SiteField(family1, QStringLiteral("getnextstartline")).isEmpty());
    EXPECT_TRUE(SiteField(row48, QStringLiteral("getnextstartline")).isEmpty());
}

TEST(SiteTable, CaptionsMarkExactlyTheEbayRows)
{
    for (int r = 0; r < SiteCount; ++r) {
        // Rows 32 to 40 and no others must carry the marker in the caption, answer IsEbaySite and
        // have a sort key, so the three checks agree row for row.
        const bool ebayRow = r >= 32 && r <= 40;
        EXPECT_EQ(SupplierCaption(r).contains(QLatin1String("EBAY.")), ebayRow) << r;
        EXPECT_EQ(IsEbaySite(r), ebayRow) << r;
        EXPECT_EQ(!EbaySortKey(r).isEmpty(), ebayRow) << r;
    }
}

// Hosts are deployment data: check what every filled-in table must keep.
TEST(SiteHosts, EveryHostIsABareHostName)
{
    // Lower-case labels of letters, digits and inner hyphens, at least two joined by dots, so a
    // scheme, port, path, upper case or trailing dot fails.
    const QRegularExpression hostName(
        QStringLiteral("^[a-z0-9]([a-z0-9-]*[a-z0-9])?(\\.[a-z0-9]([a-z0-9-]*[a-z0-9])?)+$"));
    QSet<QString> seen;
    for (int r = 0; r < SiteCount; ++r) {
        const QString host = SiteHost(r);
        EXPECT_TRUE(hostName.match(host).hasMatch()) << r << " " << Std(host);
        if (r < 25) {
            EXPECT_TRUE(host.startsWith(QLatin1String("www.mister-auto."))) << r;
        }
        if (r != 45) { // the same shop as row 31
            EXPECT_FALSE(seen.contains(host)) << r << " " << Std(host);
        }
        seen.insert(host);
    }
    EXPECT_EQ(SiteHost(45), SiteHost(31));
}

TEST(EbaySortCode, Table)
{
    // Stored choices 0 to 7 map to their own codes, while 8, negatives and any other value fall
    // back to 12, the same code as choice 0. Eight choices are listed, so index 3 is the fourth
    // entry.
    const std::pair<int, int> cases[] = {{0, 12},  {1, 1},        {2, 10},      {3, 2},  {4, 3},
                                         {5, 15},  {6, 16},       {7, 7},       {8, 12}, {9, 12},
                                         {-1, 12}, {INT_MAX, 12}, {INT_MIN, 12}};
    for (const auto& [stored, code] : cases)
        EXPECT_EQ(EbaySortCode(stored), code) << stored;
    EXPECT_EQ(EbaySortChoices().size(), 8);
    EXPECT_EQ(Std(EbaySortChoices().value(3)), "Price: Lowest First");
}

// Snapshotting all rows first shows that storing a choice touches only row 35. Choice 3 writes the
// settings file and turns the default _sop=12 into _sop=2; the "_sop=2<" replacement anchors on
// the closing tag so only the sort code is swapped back before comparing. Storing 9, outside the
// list, gives 12 again.
TEST(EbaySort, StoredChoiceChangesOnlyItsOwnRow)
{
    fixtures::TempDir dir;
    const QString folder = dir.folder();
    QStringList before;
    for (int r = 0; r < SiteCount; ++r)
        before.append(SiteTemplate(r, folder));

    EXPECT_TRUE(Field(35, "searchpage", folder).endsWith(QLatin1String("&_sop=12")));
    StoreEbaySortChoice(35, 3, folder); // "Price: Lowest First"
    EXPECT_TRUE(dir.exists(QStringLiteral("Tesmarin.ini")));
    EXPECT_EQ(ReadEbaySortChoice(35, folder), 3);
    EXPECT_TRUE(Field(35, "searchpage", folder).endsWith(QLatin1String("&_sop=2")));

    for (int r = 0; r < SiteCount; ++r) {
        if (r == 35)
            continue;
        EXPECT_EQ(Std(SiteTemplate(r, folder)), Std(before[r])) << r;
    }
    // Apart from the sort code the row is as before.
    EXPECT_EQ(
        Std(QString(SiteTemplate(35, folder)).replace(QLatin1String("_sop=2<"), QLatin1String("_sop=12<"))),
        Std(before[35]));

    StoreEbaySortChoice(35, 9, folder); // not in the sort list
    EXPECT_TRUE(Field(35, "searchpage", folder).endsWith(QLatin1String("&_sop=12")));
}

TEST(EbaySort, ReadsTheFileAfreshAtEveryLookup)
{
    fixtures::TempDir dir;
    const QString folder = dir.folder();
    struct Case
    {
        const char* ini;
        int row;
        int choice;
        const char* sopEnd;
    };
    // Each case rewrites the file before looking up: row 40 reads 4 and gets _sop=3, and row 32
    // reads its own key and ignores the other row's line. A non-numeric value reads as 0, and a
    // key under another section is not seen, both giving 12.
    const Case cases[] = {
        {"[SettForEbaySite]\r\nSotfForEbayCoUk=4\r\n", 40, 4, "&_sop=3"},
        {"\xEF\xBB\xBF[SettForEbaySite]\r\nSotfForEbayCom=7\r\nSotfForEbayCoUk=1\r\n", 32, 7, "&_sop=7"},
        {"[SettForEbaySite]\r\nSotfForEbayCh=abc\r\n", 39, 0, "&_sop=12"},
        {"[Other]\r\nSotfForEbayIe=5\r\n", 36, 0, "&_sop=12"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(dir.write(QStringLiteral("Tesmarin.ini"), QByteArray(c.ini)));
        EXPECT_EQ(ReadEbaySortChoice(c.row, folder), c.choice) << c.ini;
        EXPECT_TRUE(Field(c.row, "searchpage", folder).endsWith(QLatin1String(c.sopEnd))) << c.ini;
    }
}

// Storing rewrites one key and keeps other sections and keys, here a folder path and another row's
// choice. Rows 31 and 41 are not sort rows, so the file stays byte for byte; in an empty folder
// row 0 writes nothing and reads back 0.
TEST(EbaySort, StoreKeepsOtherSettingsAndIgnoresOtherRows)
{
    fixtures::TempDir dir;
    const QString folder = dir.folder();
    ASSERT_TRUE(
        dir.write(QStringLiteral("Tesmarin.ini"),
                  "[SETTINGDATA]\r\nFolderForFiles=C:\\Temp\\\r\n[SettForEbaySite]\r\nSotfForEbayAt=6\r\n"));
    StoreEbaySortChoice(40, 2, folder);
    const SettingsStore settings(SettingsFilePath(folder));
    EXPECT_EQ(Std(settings.ReadString(QStringLiteral("SETTINGDATA"), QStringLiteral("FolderForFiles"), {})),
              "C:\\Temp\\");
    EXPECT_EQ(settings.ReadInteger(QStringLiteral("SettForEbaySite"), QStringLiteral("SotfForEbayAt"), -1),
              6);
    EXPECT_EQ(settings.ReadInteger(QStringLiteral("SettForEbaySite"), QStringLiteral("SotfForEbayCoUk"), -1),
              2);

    const QByteArray saved = dir.read(QStringLiteral("Tesmarin.ini"));
    StoreEbaySortChoice(31, 5, folder); // not an eBay row: nothing written
    StoreEbaySortChoice(41, 5, folder);
    EXPECT_EQ(dir.read(QStringLiteral("Tesmarin.ini")), saved);

    fixtures::TempDir empty;
    StoreEbaySortChoice(0, 5, empty.folder());
    EXPECT_FALSE(empty.exists(QStringLiteral("Tesmarin.ini")));
    EXPECT_EQ(ReadEbaySortChoice(0, empty.folder()), 0);
}

// While a FileSizeLimit of 64 is in force the save throws FileError and the file keeps its bytes;
// the original runs past 400 bytes, so a cut-short write would show. A folder that does not exist
// also throws.
TEST(EbaySort, FailedSaveThrowsAndKeepsTheFile)
{
    fixtures::TempDir dir;
    const QByteArray original = "[SettForEbaySite]\r\nSotfForEbayDe=1\r\n" + QByteArray(400, ';') + "\r\n";
    ASSERT_TRUE(dir.write(QStringLiteral("Tesmarin.ini"), original));
    {
        fixtures::FileSizeLimit full(64);
        EXPECT_THROW(StoreEbaySortChoice(35, 4, dir.folder()), FileError);
    }
    EXPECT_EQ(dir.read(QStringLiteral("Tesmarin.ini")), original);
    EXPECT_THROW(StoreEbaySortChoice(35, 4, dir.folder() + QStringLiteral("missing/")), FileError);
}

// ShellRecorder collects what would be opened. Row 5 opens and rows out of range return false;
// under the override row 1's url is only whitespace and row 2 has no url tag, both false. Exactly
// one open is recorded: row 5's home page.
TEST(SiteHomePage, OpensTheUrlFieldUnlessBlank)
{
    fixtures::TempDir dir;
    ShellRecorder shell;
    EXPECT_TRUE(OpenSiteHomePage(5, dir.folder()));
    EXPECT_FALSE(OpenSiteHomePage(-1, dir.folder()));
    EXPECT_FALSE(OpenSiteHomePage(96, dir.folder()));
    {
        sitetest::SiteRows blank([](int index) {
            return index == 1 ? QStringLiteral("<#url> \t </#url><#searchpage>http://x/</#searchpage>")
                              : QStringLiteral("<#searchpage>http://x/</#searchpage>");
        });
        EXPECT_FALSE(OpenSiteHomePage(1, dir.folder()));
        EXPECT_FALSE(OpenSiteHomePage(2, dir.folder()));
    }
    ASSERT_EQ(shell.opened.size(), 1);
    EXPECT_EQ(Std(shell.opened[0]), "http://" + Std(SiteHost(5)) + "/");
}

TEST(SiteTableOverride, ReplacesAndRestoresTheTable)
{
    fixtures::TempDir dir;
    const QString builtIn = SiteTemplate(7, dir.folder());
    // MakeSiteTemplate writes the tags in a fixed order, leaves out a getnextstartline of nullopt
    // and writes an empty cleancodepartonly as an empty pair.
    const QString local =
        MakeSiteTemplate({.url = QStringLiteral("http://127.0.0.1:8080/"),
                          .searchpage = QStringLiteral("http://127.0.0.1:8080/s?q={_codepart_}"),
                          .getstartline = QStringLiteral("{_brand_}"),
                          .getnextstartline = std::nullopt,
                          .cleancodepartonly = QString(),
                          .getprice = QStringLiteral("<b>{_price_}</b>")});
    EXPECT_EQ(Std(local),
              "<#url>http://127.0.0.1:8080/</#url><#searchpage>http://127.0.0.1:8080/s?q={_codepart_}"
              "</#searchpage><#getstartline>{_brand_}</#getstartline><#cleancodepartonly>"
              "</#cleancodepartonly><#getprice><b>{_price_}</b></#getprice>");
    {
        // The override changes what SiteTemplate returns but not BuiltInSiteTemplate, so the
        // lambda can hand other rows to the built-in table; leaving the scope restores row 7.
        sitetest::SiteRows scope(
            [&](int index) { return index == 7 ? local : BuiltInSiteTemplate(index, dir.folder()); });
        EXPECT_EQ(Std(SiteTemplate(7, dir.folder())), Std(local));
        EXPECT_EQ(Std(SiteTemplate(8, dir.folder())), Std(BuiltInSiteTemplate(8, dir.folder())));
        EXPECT_EQ(Std(BuiltInSiteTemplate(7, dir.folder())), Std(builtIn));
        EXPECT_TRUE(SiteTemplate(96, dir.folder()).isEmpty());
    }
    EXPECT_EQ(Std(SiteTemplate(7, dir.folder())), Std(builtIn));
}

// Workers look templates up while a test swaps the table.
TEST(SiteTableOverride, ConcurrentLookupsSeeWholeTables)
{
    fixtures::TempDir dir;
    const QString folder = dir.folder();
    const QString builtIn = SiteTemplate(3, folder);
    const QString a = QStringLiteral("<#url>http://a/</#url>");
    const QString b = QStringLiteral("<#url>http://b/</#url>");
    // Four readers loop over row 3 while 2000 swaps cycle through a (i%3 == 0), b (i%3 == 1) and
    // no override (i%3 == 2, the built-in row); any read that is not one whole template counts as
    // bad. The release store pairs with the readers' acquire loads, and the last call clears the
    // override for later tests.
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&] {
            while (!stop.load(std::memory_order_acquire)) {
                const QString templ = SiteTemplate(3, folder);
                if (templ != a && templ != b && templ != builtIn)
                    bad.fetch_add(1);
            }
        });
    }
    for (int i = 0; i < 2000; ++i)
        SetSiteTableOverride(i % 3 == 2 ? SiteTableOverride() : [&, i](int) { return i % 3 ? b : a; });
    stop.store(true, std::memory_order_release);
    for (auto& t : readers)
        t.join();
    SetSiteTableOverride({});
    EXPECT_EQ(bad.load(), 0);
}

} // namespace

// The typed fields the runs take are the template's own, row for row, with or without an override.
TEST(SiteTable, TypedFieldsAreTheTemplatesFields)
{
    fixtures::TempDir dir;
    // Compares all six fields, the optional ones included.
    const auto same = [](const SiteFields& a, const SiteFields& b) {
        return a.url == b.url && a.searchpage == b.searchpage && a.getstartline == b.getstartline &&
               a.getnextstartline == b.getnextstartline && a.cleancodepartonly == b.cleancodepartonly &&
               a.getprice == b.getprice;
    };
    // For every row the typed fields written back give the exact template text, and parsing the
    // template gives the same fields.
    for (int row = 0; row < SiteCount; ++row) {
        SCOPED_TRACE(row);
        const SiteFields typed = SiteRowFields(row, dir.folder());
        EXPECT_EQ(Std(MakeSiteTemplate(typed)), Std(SiteTemplate(row, dir.folder())));
        EXPECT_TRUE(same(ParseSiteTemplate(SiteTemplate(row, dir.folder())), typed));
    }
    // Set directly, and the previous override is put back before any check, so a failed
    // expectation cannot leave it in place. The empty getnextstartline pair reads as an empty
    // string, the absent cleancodepartonly as nullopt, and row SiteCount, past the table, gives
    // default fields.
    const SiteTableOverride previous = SetSiteTableOverride([](int) {
        return QStringLiteral("<#url>u</#url><#searchpage>s</#searchpage><#getstartline>a</#getstartline>"
                              "<#getnextstartline></#getnextstartline><#getprice>p{_price_}</#getprice>");
    });
    const SiteFields overridden = SiteRowFields(3, dir.folder());
    SetSiteTableOverride(previous);
    EXPECT_EQ(Std(overridden.searchpage), "s");
    EXPECT_EQ(overridden.getnextstartline, std::optional<QString>(QString()));
    EXPECT_EQ(overridden.cleancodepartonly, std::nullopt);
    EXPECT_TRUE(same(SiteRowFields(SiteCount, dir.folder()), SiteFields()));
}
