/*
 * Tests the JSON sites file: how it is parsed into per-row settings, how installed settings change
 * the templates, captions and connection limits that rows report, and how broken or missing files
 * are refused or reported. Most tests parse text with ParseSitesFile, install the result through
 * SettingsScope, and compare SiteTemplate and SupplierCaption output with the built-in table. The
 * refusal table checks that every message starts with the same prefix naming the file and contains
 * the first problem found. ReadSitesFile and LoadSitesFile tests cover the file on disk: an absent
 * file, the size limit, a folder in place of a file, and a broken file reported once in a dialog.
 */
#include "harvest/SitesFile.h"
#include "tests/fixtures/QtPrinters.h"

#include "harvest/SiteHosts.h"
#include "platform/Error.h"
#include "settings/SettingsStore.h"
#include "tests/fixtures/ScriptedDialogs.h"
#include "tests/fixtures/TempDir.h"

#include <QDir>

#include <gtest/gtest.h>

namespace harvesttest {
namespace {

using fixtures::Std;

// Installs deployment rows for one test and puts the earlier set back.
class SettingsScope
{
public:
    // SetSiteSettings hands back the settings it replaced, and m_previous keeps them. The
    // destructor then restores them even when an assertion ends the test early, so no test sees
    // another's rows.
    explicit SettingsScope(SiteSettings settings) : m_previous(SetSiteSettings(std::move(settings))) {}
    ~SettingsScope() { SetSiteSettings(m_previous); }

private:
    // The settings installed before this scope. The destructor puts them back.
    SiteSettings m_previous;
};

// Reads one tagged field out of a row's full template as the currently installed settings build
// it. For example, Field(91, "url", folder) gives the url field of row 91.
QString Field(int row, const char* tag, const QString& folder)
{
    return SiteField(SiteTemplate(row, folder), QString::fromLatin1(tag));
}

// The problem text of a refused file, empty when it was accepted.
std::string Refusal(const QByteArray& json)
{
    // The parsed result is dropped; only whether FileError is thrown matters. The path given here
    // is the one the refusal table expects in every message prefix.
    try {
        ParseSitesFile(json, QStringLiteral("/opt/corvinel/Sites.json"));
    } catch (const FileError& error) {
        return Std(error.message());
    }
    return {};
}

// Row 91 gets a host and a caption, rows 5 and 26 only a host, and row 47 overrides several
// template fields. Each case is checked against the built-in template and caption of the same row.
TEST(SitesFile, GivesRowsTheirHostsCaptionsAndLiteralFields)
{
    fixtures::TempDir dir;
    // The folder is passed to every template call; the settings and templates of a row are read
    // relative to it.
    const QString folder = dir.folder();
    // JSON escapes carry tabs, no-break spaces, quotes and backslashes exactly.
    const SiteSettings settings = ParseSitesFile(R"json({
        "91": {"host": "http://127.0.0.1:8123", "caption": "DEMO SHOP 1 (LOCAL)"},
        "5": {"host": "https://www.mister-auto.example/"},
        "26": {"host": "http://shop.example:8080"},
        "47": {"host": "http://www.shop47.example",
               "searchpage": "/s?q={_cleancodepart_}",
               "getstartline": "\"{_brand_}\"\t{_codepart_}",
               "getnextstartline": "",
               "cleancodepartonly": " -\\",
               "getprice": "<b>{_price_}\u00a0€</b>"}
    })json",
                                                 dir.path(QStringLiteral("Sites.json")));
    // One entry per row key in the file, keyed by row number.
    ASSERT_EQ(settings.size(), 4);
    // Installs the parsed rows for the rest of this test; they are restored when the test ends.
    SettingsScope scope(settings);

    EXPECT_EQ(Std(Field(91, "url", folder)), "http://127.0.0.1:8123/");
    // Without a "searchpage" in the file, only the host part of the built-in search address is
    // swapped; the built-in path "/recherche?q={_cleancodepart_}" is kept.
    EXPECT_EQ(Std(Field(91, "searchpage", folder)), "http://127.0.0.1:8123/recherche?q={_cleancodepart_}");
    // A field the file leaves out keeps the row's built-in value.
    EXPECT_EQ(Std(Field(91, "getprice", folder)),
              Std(SiteField(BuiltInSiteTemplate(91, folder), QStringLiteral("getprice"))));
    // The caption from the file is followed by the row's built-in warning text.
    EXPECT_EQ(Std(SupplierCaption(91)),
              "DEMO SHOP 1 (LOCAL) !!! errors may occur for some brands where parts "
              "codes or modified name brand do not match with correct spelling");

    // Rows 0..24 keep their shop name; the final "/" of a host is not doubled.
    EXPECT_EQ(Std(SupplierCaption(5)), "MISTER-AUTO [DE]");
    // This host already ends in "/", so the url is the host unchanged.
    EXPECT_EQ(Std(Field(5, "url", folder)), "https://www.mister-auto.example/");
    // The built-in path of row 5 is appended after the single "/".
    EXPECT_EQ(Std(Field(5, "searchpage", folder)),
              "https://www.mister-auto.example/de/search_s_refoem_{_codepart_}.html");

    // Without a caption: the host's name in capitals, the country code and warning kept.
    EXPECT_EQ(Std(SupplierCaption(26)),
              "SHOP.EXAMPLE [GR] !!! errors may occur for some brands where parts codes "
              "do not match with correct spelling");

    // Row 47 is https built in; the file's scheme counts.
    EXPECT_EQ(Std(Field(47, "searchpage", folder)), "http://www.shop47.example/s?q={_cleancodepart_}");
    // The JSON escapes arrive as a literal quote and a literal tab, not as backslash sequences.
    EXPECT_EQ(Std(Field(47, "getstartline", folder)), "\"{_brand_}\"\t{_codepart_}");
    // An empty string in the file still writes the tag pair with nothing between the tags. It does
    // not fall back to the built-in value.
    EXPECT_TRUE(SiteTemplate(47, folder).contains(QLatin1String("<#getnextstartline></#getnextstartline>")));
    // The JSON escape for a backslash leaves one backslash in the field.
    EXPECT_EQ(Std(Field(47, "cleancodepartonly", folder)), " -\\");
    EXPECT_EQ(Std(Field(47, "getprice", folder)), Std(QStringLiteral("<b>{_price_}\u00A0€</b>")));

    // Each row absent from the file must keep the template and caption it has with no settings.
    // SupplierCaptionWith(r, nullptr) is the caption compared against.
    for (int r = 0; r < SiteCount; ++r) {
        if (settings.contains(r))
            continue;
        EXPECT_EQ(Std(SiteTemplate(r, folder)), Std(BuiltInSiteTemplate(r, folder))) << r;
        EXPECT_EQ(Std(SupplierCaption(r)), Std(SupplierCaptionWith(r, nullptr))) << r;
    }
    // The built-in template of row 91 does not hold the local test host. The checks above
    // therefore pass only because the file's host reached the row.
    EXPECT_EQ(Std(BuiltInSiteTemplate(91, folder)).find("127.0.0.1"), std::string::npos);
}

// A shop's own limits reach the runs; rows without them, and built-in rows, have none.
TEST(SitesFile, ShopLimitsReachTheRuns)
{
    // The path only appears in refusal messages, so a bare file name is enough here.
    const SiteSettings settings = ParseSitesFile(R"json({
        "91": {"host": "http://127.0.0.1:8123", "maxConnections": 2, "minIntervalMs": 250},
        "92": {"host": "http://127.0.0.1:8124", "minIntervalMs": 0},
        "93": {"host": "http://127.0.0.1:8125"}
    })json",
                                                 QStringLiteral("Sites.json"));
    const SettingsScope scope(settings);
    // Both limits of row 91 are read straight from the file, and minIntervalMs is turned into
    // milliseconds.
    EXPECT_EQ(SiteShopLimits(91).maxConnections, 2);
    EXPECT_EQ(SiteShopLimits(91).minInterval, std::chrono::milliseconds(250));
    // A row that sets only "minIntervalMs" still reads 0 connections, the same as a row with no
    // limits.
    EXPECT_EQ(SiteShopLimits(92).maxConnections, 0);
    EXPECT_EQ(SiteShopLimits(92).minInterval, std::chrono::milliseconds(0));
    // A row with only a host has no limits.
    EXPECT_EQ(SiteShopLimits(93).maxConnections, 0);
    // Row 5 is not in the file, so it has no limits.
    EXPECT_EQ(SiteShopLimits(5).maxConnections, 0);
    EXPECT_EQ(SiteShopLimits(5).minInterval, std::chrono::milliseconds(0));
}

TEST(SitesFile, EbayRowKeepsItsSortCode)
{
    fixtures::TempDir dir;
    const QString folder = dir.folder();
    // Stores sort choice 3 for row 35 in this folder; the search address must take its sort code
    // from this stored choice.
    StoreEbaySortChoice(35, 3, folder); // "Price: Lowest First"
    // An empty path is accepted by ParseSitesFile; it would only matter in a refusal message.
    SettingsScope scope(ParseSitesFile(R"({"35": {"host": "http://127.0.0.1:9000", "caption": "LOCAL EBAY.DE",
                                                  "searchpage": "/s?k={_codepart_}&_sop="},
                                           "36": {"host": "https://www.ebay.ie"}})",
                                       QString()));
    // The file's search address ends in "&_sop=", and the sort code is appended to it: the stored
    // choice 3 ends up as "_sop=2".
    EXPECT_EQ(Std(Field(35, "searchpage", folder)), "http://127.0.0.1:9000/s?k={_codepart_}&_sop=2");
    EXPECT_EQ(Std(SupplierCaption(35)),
              "LOCAL EBAY.DE [DE] !!! Here errors may occur, as this web-site does not "
              "have a standardization of writing brand names and code parts.");
    // Row 35 stays an eBay row although its host is local.
    EXPECT_TRUE(IsEbaySite(35));
    // Row 36 gives only a host, so it keeps its built-in eBay search path, which ends in
    // "_sop=12". No choice was stored for this row.
    EXPECT_EQ(Std(Field(36, "searchpage", folder)),
              "https://www.ebay.ie/sch/i.html?_nkw={_brand_}+%3D+{_codepart_}&_sacat=0&_sop=12");
}

TEST(SitesFile, EmptyObjectChangesNothing)
{
    // An empty object parses to no rows, so installing it leaves every row as built in.
    EXPECT_TRUE(ParseSitesFile("{}", QString()).isEmpty());
    // A leading UTF-8 byte-order mark, spaces inside the braces and a trailing CRLF are all
    // tolerated.
    EXPECT_TRUE(ParseSitesFile("\xEF\xBB\xBF { }\r\n", QString()).isEmpty());
}

TEST(SitesFile, RefusesBrokenFilesWithTheFirstProblem)
{
    // Each case has a label for the trace, the file text, and a fragment that the refusal message
    // must contain.
    const struct
    {
        const char* name;
        const char* json;
        // Matched as a substring, so a case may check only the start of a long message. The last
        // case shows that rows are checked in row-number order: row 10 is reported although row 92
        // comes first in the text.
        const char* problem;
    } cases[] = {
        {"not JSON", "{\n  \"91\": {\"host\": \"http://a\"}\n  \"92\": {}\n}",
         "it is not valid JSON (unterminated object at line 3, column 4)"},
        {"empty file", "", "it is not valid JSON"},
        {"array", "[]", "it must hold one JSON object whose keys are row numbers"},
        {"row past the table", R"({"96": {"host": "http://a"}})", "row 96 is outside 0 to 95"},
        {"negative row", R"({"-1": {"host": "http://a"}})", "row -1 is outside 0 to 95"},
        {"leading zero", R"({"07": {"host": "http://a"}})", "the key \"07\" is not a row number"},
        {"word key", R"({"comment": "mine"})", "the key \"comment\" is not a row number"},
        {"row given twice", R"({"91": {"host": "http://a"}, "91": {"host": "http://b"}})",
         "row 91 is given twice"},
        {"word key given twice", R"({"note": 1, "note": 2})", "\"note\" is given twice"},
        {"key given twice", R"({"91": {"host": "http://a", "host": "http://b"}})",
         "row 91: \"host\" is given twice"},
        {"row not an object", R"({"91": "http://a"})", "row 91 must be an object"},
        {"no host", R"({"91": {"caption": "A"}})", "row 91 has no \"host\""},
        {"unknown key", R"({"91": {"host": "http://a", "url": "http://a/"}})",
         "row 91: unknown key \"url\" (known: host, caption, searchpage, getstartline, getnextstartline, "
         "cleancodepartonly, getprice, maxConnections, minIntervalMs)"},
        {"limit as text", R"({"91": {"host": "http://a", "maxConnections": "2"}})",
         "row 91: \"maxConnections\" must be a whole number from 1 to 96, without quotes"},
        {"no connection at all", R"({"91": {"host": "http://a", "maxConnections": 0}})",
         "row 91: \"maxConnections\" must be a whole number from 1 to 96"},
        {"more connections than rows", R"({"91": {"host": "http://a", "maxConnections": 97}})",
         "row 91: \"maxConnections\" must be a whole number from 1 to 96"},
        {"fraction of a millisecond", R"({"91": {"host": "http://a", "minIntervalMs": 1.5}})",
         "row 91: \"minIntervalMs\" must be a whole number from 0 to 600000"},
        {"negative interval", R"({"91": {"host": "http://a", "minIntervalMs": -1}})",
         "row 91: \"minIntervalMs\" must be a whole number from 0 to 600000"},
        {"limit given twice", R"({"91": {"host": "http://a", "minIntervalMs": 1, "minIntervalMs": 2}})",
         "row 91: \"minIntervalMs\" is given twice"},
        {"number value", R"({"91": {"host": "http://a", "getprice": 5}})",
         "row 91: \"getprice\" must be a text in double quotes"},
        {"null value", R"({"91": {"host": null}})", "row 91: \"host\" must be a text in double quotes"},
        {"ftp host", R"({"91": {"host": "ftp://a"}})",
         "row 91: \"host\" \"ftp://a\" is not an http:// or https://"},
        {"upper-case scheme", R"({"91": {"host": "HTTPS://a"}})", "is not an http:// or https:// address"},
        {"bare host", R"({"91": {"host": "www.shop.example"}})", "is not an http:// or https:// address"},
        {"host with a path", R"({"91": {"host": "http://a/shop"}})",
         "row 91: \"host\" \"http://a/shop\" must be a scheme and a host name"},
        {"host with a user", R"({"91": {"host": "http://me@a"}})", "must be a scheme and a host name"},
        {"host with a query", R"({"91": {"host": "http://a?x=1"}})", "must be a scheme and a host name"},
        {"host with a space", R"({"91": {"host": "http://a b"}})", "must be a scheme and a host name"},
        {"no host name", R"({"91": {"host": "http://"}})", "must be a scheme and a host name"},
        {"caption on a shop-named row", R"({"5": {"host": "http://a", "caption": "A"}})",
         "row 5: \"caption\" is for rows 25 to 95 only"},
        {"blank caption", R"({"91": {"host": "http://a", "caption": " "}})", "row 91: \"caption\" is empty"},
        {"caption with a line break", R"({"91": {"host": "http://a", "caption": "A\nB"}})",
         "row 91: \"caption\" holds a line break"},
        {"relative search address", R"({"91": {"host": "http://a", "searchpage": "s?q={_codepart_}"}})",
         "row 91: \"searchpage\" must begin with \"/\""},
        {"eBay search without sort", R"({"33": {"host": "http://a.ebay.at", "searchpage": "/s?q=1"}})",
         "row 33: \"searchpage\" of an eBay row must end in \"&_sop=\""},
        {"closing tag in a value", R"({"91": {"host": "http://a", "getprice": "<b>{_price_}</#getprice>"}})",
         "row 91: \"getprice\" holds \"</#getprice>\", which no template value can hold"},
        {"other tag in a value", R"({"91": {"host": "http://a", "searchpage": "/s<#getprice>"}})",
         "row 91: \"searchpage\" holds \"<#getprice>\""},
        {"EBAY. on another row", R"({"91": {"host": "http://a", "caption": "MY EBAY.SHOP"}})",
         "row 91: the caption \"MY EBAY.SHOP !!! errors may occur"},
        {"host name with ebay.", R"({"50": {"host": "http://www.ebay.cz"}})",
         "row 50: the caption \"WWW.EBAY.CZ !!! errors may occur"},
        {"eBay row without EBAY.", R"({"39": {"host": "http://127.0.0.1:9000"}})",
         "row 39: the caption \"127.0.0.1 [CH] !!! Here errors may occur, as this web-site does not have a "
         "standardization of writing brand names and code parts.\" lacks \"EBAY.\""},
        {"first row in row order", R"({"92": {"host": "ftp://b"}, "10": {"host": "ftp://a"}})",
         "row 10: \"host\" \"ftp://a\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case is parsed under the same fixed path, so the prefix below can be a constant.
        const std::string message = Refusal(c.json);
        // rfind with a start position of 0 only matches at the very beginning, so this is a
        // starts-with check.
        EXPECT_EQ(message.rfind("The sites file \"/opt/corvinel/Sites.json\" cannot be used: ", 0), 0u)
            << message;
        EXPECT_NE(message.find(c.problem), std::string::npos) << message;
    }
}

TEST(SitesFile, ReadsOnlyWhatIsThere)
{
    fixtures::TempDir dir;
    // SitesFilePath appends "Sites.json" to the folder as given. The plain concatenation on the
    // next line holds only because the TempDir folder already ends in a separator.
    const QString path = SitesFilePath(dir.folder());
    EXPECT_EQ(Std(path), Std(dir.folder() + QStringLiteral("Sites.json")));
    // An absent file gives an empty optional, not an error.
    EXPECT_FALSE(ReadSitesFile(path).has_value());

    // ReadSitesFile, like ParseSitesFile, accepts a leading byte-order mark.
    ASSERT_TRUE(dir.write(QStringLiteral("Sites.json"), "\xEF\xBB\xBF{\"92\": {\"host\": \"http://a\"}}"));
    const std::optional<SiteSettings> read = ReadSitesFile(path);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(Std(read->value(92).host), "http://a");

    // Same as Refusal, but it goes through the file on disk instead of text in memory.
    const auto refusal = [](const QString& file) {
        try {
            ReadSitesFile(file);
        } catch (const FileError& error) {
            return Std(error.message());
        }
        return std::string();
    };
    // The content is kSitesFileMaxBytes of 'x' plus the wrapper, so it is a few bytes over the
    // limit. The text would also fail as a row that is not an object, so the size message shows
    // that the size check comes first.
    ASSERT_TRUE(
        dir.write(QStringLiteral("Sites.json"), "{\"1\":\"" + QByteArray(kSitesFileMaxBytes, 'x') + "\"}"));
    EXPECT_NE(refusal(path).find("it is larger than 1048576 bytes"), std::string::npos);

    // A folder at the path can be opened by name but not read as a file, which gives the "cannot
    // be read" refusal.
    ASSERT_TRUE(QDir(dir.folder()).mkdir(QStringLiteral("folder")));
    const QString folderPath = dir.path(QStringLiteral("folder"));
    EXPECT_NE(refusal(folderPath).find("it cannot be read"), std::string::npos) << refusal(folderPath);
}

TEST(LoadSitesFile, ReportsABrokenFileOnceAndKeepsTheBuiltInTable)
{
    fixtures::TempDir dir;
    // Starts from empty settings, so rows read as built in until a file loads.
    SettingsScope clean{SiteSettings()};
    // dialogs.shown collects the texts of the dialogs shown during the test, so the test can count
    // them.
    fixtures::ScriptedDialogs dialogs;
    const QString path = SitesFilePath(dir.folder());

    // A missing file counts as success and produces no dialog.
    EXPECT_TRUE(LoadSitesFile(path)); // no file: nothing to say
    EXPECT_TRUE(dialogs.shown.isEmpty());

    ASSERT_TRUE(
        dir.write(QStringLiteral("Sites.json"), R"({"91": {"host": "http://a"}, "92": {"host": 1}})"));
    // Row 91 is valid but row 92 is not. The whole file is refused, LoadSitesFile returns false,
    // and exactly one dialog is shown.
    EXPECT_FALSE(LoadSitesFile(path));
    ASSERT_EQ(dialogs.shown.size(), 1);
    // The path is shown with native separators, and the message ends by saying that the built-in
    // sites are used.
    EXPECT_EQ(Std(dialogs.shown[0]),
              "The sites file \"" + Std(QDir::toNativeSeparators(path)) +
                  "\" cannot be used: row 92: \"host\" must be a text in double quotes.\n\n"
                  "The built-in supplier sites are used instead.");
    // Row 91's valid entry was not applied; the row is still as built in.
    EXPECT_EQ(Std(SupplierCaption(91)), Std(SupplierCaptionWith(91, nullptr)));
    EXPECT_EQ(Std(SiteTemplate(91, dir.folder())), Std(BuiltInSiteTemplate(91, dir.folder())));

    // A later valid file loads without showing another dialog.
    ASSERT_TRUE(dir.write(QStringLiteral("Sites.json"), R"({"91": {"host": "http://a", "caption": "A"}})"));
    EXPECT_TRUE(LoadSitesFile(path));
    EXPECT_EQ(dialogs.shown.size(), 1);
    // The caption table from SupplierCaptions() now starts row 91 with the file's caption "A",
    // followed by the warning.
    EXPECT_EQ(Std(SupplierCaptions().at(91)).rfind("A !!! ", 0), 0u);
}

} // namespace
} // namespace harvesttest
