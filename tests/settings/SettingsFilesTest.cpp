/*
 * Checks the helpers that name the settings and cache files, read and write line-based cache
 * files, pack tick lists and id lists into bracketed strings, split cache lines into a number and
 * a name, and encode language lists for storage in one settings value. Most tests run a table of
 * inputs and expected outputs in a loop, streaming the input after each check so a failing row
 * names itself. File tests work inside a fixtures::TempDir. The save-failure test caps file size
 * with fixtures::FileSizeLimit so a write fails partway. The last test sends a language list
 * through SettingsStore and UpdateFile to show the encoded value comes back unchanged from disk.
 */
#include "settings/SettingsFiles.h"
#include "platform/Error.h"
#include "settings/SettingsStore.h"
#include "tests/fixtures/QtPrinters.h"
#include "tests/fixtures/TempDir.h"

#include <QCoreApplication>
#include <QDir>

#include <gtest/gtest.h>

namespace {

// UTF-8 byte-order mark. Saved line files start with it and the readers drop it, so expected file
// contents are built as kBom followed by the lines.
const QByteArray kBom("\xEF\xBB\xBF");

// Any character other than 'x' gives false, and an empty pattern gives an empty list; the tables
// use this to spell expected tick lists compactly.
QList<bool> ticks(const char* pattern) // "x.x" -> ticked, unticked, ticked
{
    QList<bool> out;
    for (const char* p = pattern; *p; ++p)
        out.append(*p == 'x');
    return out;
}

// Each file path is the folder followed by a fixed file name. A folder without a trailing '/' gets
// one added, and with no argument the program folder from QCoreApplication is used.
TEST(SettingsFiles, FileNamesBesideTheProgram)
{
    EXPECT_EQ(ProgramFolder(), QCoreApplication::applicationDirPath() + QLatin1Char('/'));
    EXPECT_EQ(SettingsFilePath("/opt/c/"), QStringLiteral("/opt/c/Tesmarin.ini"));
    EXPECT_EQ(BrandCachePath("/opt/c/"), QStringLiteral("/opt/c/ListOfBrands.ini"));
    EXPECT_EQ(MaintenanceSettingsPath("/opt/c/"), QStringLiteral("/opt/c/Marrowgate.ini"));
    EXPECT_EQ(SettingsFilePath(), ProgramFolder() + QStringLiteral("Tesmarin.ini"));
    EXPECT_EQ(SettingsFilePath("/opt/c"), QStringLiteral("/opt/c/Tesmarin.ini")); // separator added

    // The trade-group cache name puts the language and the version in brackets, with every '/'
    // removed from the version: "2014/04" becomes "201404" and "1/2/3/" becomes "123". Empty input
    // still gives both bracket pairs.
    const struct
    {
        const char* language;
        const char* version;
        const char* name;
    } cases[] = {
        {"en", "12/3", "ListOfTradeGroup[en][123].ini"},
        {"de", "2014/04", "ListOfTradeGroup[de][201404].ini"},
        {"de", "2014.04", "ListOfTradeGroup[de][2014.04].ini"}, // no "/": unchanged
        {"fr", "1/2/3/", "ListOfTradeGroup[fr][123].ini"},
        {"", "", "ListOfTradeGroup[][].ini"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TradeGroupCacheName(c.language, c.version), QString::fromUtf8(c.name)) << c.name;
    // The path form joins the folder to the same name, with the version's '/' removed as well.
    EXPECT_EQ(TradeGroupCachePath("en", "12/3", "/opt/c/"),
              QStringLiteral("/opt/c/ListOfTradeGroup[en][123].ini"));
}

TEST(LineFiles, SaveWritesBomAndCrLfAfterEveryLine)
{
    fixtures::TempDir dir;
    // Every entry, including the last and an empty one, is followed by CR LF, so three entries
    // give three line ends after the BOM.
    SaveLineFile(dir.path("ListOfBrands.ini"), {"BOSCH", QString::fromUtf8("L\xC3\x96WE"), ""});
    EXPECT_EQ(dir.read("ListOfBrands.ini"), kBom + "BOSCH\r\nL\xC3\x96WE\r\n\r\n");
    // An empty list still produces a file holding only the BOM.
    SaveLineFile(dir.path("empty.ini"), {});
    EXPECT_EQ(dir.read("empty.ini"), kBom);
}

// LoadLineFile sorts without regard to case, giving "Ate", "BOSCH", "valeo", "ZF". "bosch" and
// "ATE" are dropped because earlier lines match them.
TEST(LineFiles, LoadSortsAndDropsRepeatedLines)
{
    fixtures::TempDir dir;
    // The file mixes CR LF, LF alone and CR alone as line ends. ReadRawLines splits on all three
    // and returns the lines unsorted, in file order, without the BOM.
    ASSERT_TRUE(dir.write("b.ini", kBom + "valeo\r\nBOSCH\nAte\rbosch\r\nATE\r\nZF\r\n"));
    EXPECT_EQ(ReadRawLines(dir.path("b.ini")), QStringList({"valeo", "BOSCH", "Ate", "bosch", "ATE", "ZF"}));
    // Of lines equal without regard to case, the first in the file stays.
    EXPECT_EQ(LoadLineFile(dir.path("b.ini")), QStringList({"Ate", "BOSCH", "valeo", "ZF"}));
}

// The same text is stored in three byte forms: with a BOM, as UTF-8 without one, and as
// Windows-1252 without one. Each form must read back as the same QString, so the reader has to
// pick the decoding from the bytes.
TEST(LineFiles, EncodingByByteOrderMark)
{
    fixtures::TempDir dir;
    const QString expected = QString::fromUtf8("[12]Z\xC3\xBCndkerzen");
    struct
    {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"bom", kBom + "[12]Z\xC3\xBCndkerzen\r\n"},
        {"utf8 without bom", "[12]Z\xC3\xBCndkerzen\r\n"},
        {"windows-1252 without bom", "[12]Z\xFCndkerzen\r\n"},
    };
    for (const auto& c : cases) {
        // The same file is overwritten in each round, so each case reads only its own bytes.
        EXPECT_TRUE(dir.write("c.ini", c.bytes));
        EXPECT_EQ(ReadRawLines(dir.path("c.ini")), QStringList({expected})) << c.name;
    }
}

TEST(LineFiles, MissingOrBrokenFiles)
{
    fixtures::TempDir dir;
    // A missing file gives an empty list from both readers, with no exception.
    EXPECT_EQ(LoadLineFile(dir.path("none.ini")), QStringList());
    EXPECT_EQ(ReadRawLines(dir.path("none.ini")), QStringList());

    // The line cut inside a character must still come back as a second line. Only the first line
    // is compared, because this test does not fix what the cut byte turns into.
    ASSERT_TRUE(dir.write("cut.ini", kBom + "ATE\r\nB\xC3")); // cut inside a character
    const QStringList cut = ReadRawLines(dir.path("cut.ini"));
    ASSERT_EQ(cut.size(), 2);
    EXPECT_EQ(cut[0], QStringLiteral("ATE"));

    // 37 is odd, so (i * 37) & 0xFF runs through all 256 byte values every 256 steps (0, 37, 74, …
    // then 259 & 255 = 3). The 4096 bytes therefore include CR, LF, NUL and bytes that never occur
    // in UTF-8.
    QByteArray binary;
    for (int i = 0; i < 4096; ++i)
        binary.append(char((i * 37) & 0xFF));
    ASSERT_TRUE(dir.write("bin.ini", binary));
    const QStringList lines = LoadLineFile(dir.path("bin.ini"));
    // Because the bytes include line ends, at least one line comes back. Each line is passed to
    // ParseCacheLine only to check that the call returns.
    EXPECT_FALSE(lines.isEmpty());
    for (const QString& line : lines)
        ParseCacheLine(line); // whatever the names, reading them is safe

    // A 10 MiB run with no line end must come back as a single line of full length, so reading has
    // no line-length cap.
    const QByteArray big(10 * 1024 * 1024, 'n');
    ASSERT_TRUE(dir.write("big.ini", big));
    const QStringList one = LoadLineFile(dir.path("big.ini"));
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one[0].size(), big.size());
}

// A failed save must throw FileError and leave the old file as it was.
TEST(LineFiles, FailedSaveThrowsAndKeepsTheEarlierFile)
{
    fixtures::TempDir dir;
    const QByteArray old = kBom + "ATE\r\nBOSCH\r\n";
    ASSERT_TRUE(dir.write("ListOfBrands.ini", old));
    QStringList many;
    for (int i = 0; i < 500; ++i)
        many.append(QStringLiteral("BRAND %1").arg(i));
    {
        // The limit of 100 bytes lasts only for this scope and is far below 500 "BRAND n" lines,
        // so the save fails partway.
        fixtures::FileSizeLimit full(100);
        EXPECT_THROW(SaveLineFile(dir.path("ListOfBrands.ini"), many), FileError);
    }
    // The old bytes are unchanged, and the folder still holds only this file, so a failed save
    // leaves no partial or extra file behind.
    EXPECT_EQ(dir.read("ListOfBrands.ini"), old);
    EXPECT_EQ(QDir(dir.path("")).entryList(QDir::Files), QStringList({"ListOfBrands.ini"}));
    // A path inside a folder that does not exist also makes the save throw.
    EXPECT_THROW(SaveLineFile(dir.path("missing/ListOfBrands.ini"), many), FileError);
}

// Each ticked index i becomes "[i]", written in ascending order with no separator. No ticks, or an
// empty list, give an empty string.
TEST(IndexLists, WriteTicksInAscendingOrder)
{
    EXPECT_EQ(WriteIndexList(ticks("x.x")), QStringLiteral("[0][2]"));
    EXPECT_EQ(WriteIndexList(ticks("...")), QString());
    EXPECT_EQ(WriteIndexList(ticks("")), QString());
    QList<bool> twelve(12, false);
    twelve[11] = true;
    EXPECT_EQ(WriteIndexList(twelve), QStringLiteral("[11]"));
    // Reading back with the same count of 12 gives the original list, with only index 11 ticked.
    EXPECT_EQ(ReadIndexList(WriteIndexList(twelve), 12), twelve);
}

// ReadIndexList returns exactly count booleans. It ticks index i only where the exact token "[i]"
// appears, so a token with a leading zero, a sign, a blank, a value of count or above, or one too
// large for int ticks nothing. A count of zero or below gives an empty list.
TEST(IndexLists, ReadSelection)
{
    const struct
    {
        const char* value;
        int count;
        const char* expected;
    } cases[] = {
        {"[0][2]", 3, "x.x"},
        {"[1]", 12, ".x.........."}, // does not tick 11
        {"[11]", 12, "...........x"},
        {"[2][0]", 3, "x.x"},       // order does not matter
        {"a[1] b;[2]c", 4, ".xx."}, // text around and between is ignored
        {"[[1]]", 3, ".x."},        //
        {"[1[2]]", 3, "..x"},       // "[1[2]]" holds "[2]" but no "[1]"
        {"[07][7]", 8, ".......x"}, // "[07]" is not "[7]"
        {"[00]", 1, "."},           //
        {"[5][1]", 3, ".x."},       // beyond the list: ignored
        {"[-1][ 1][1 ]", 3, "..."}, //
        {"[99999999999][4294967297]", 3, "..."},
        {"", 3, "..."},
        {"[0]", 0, ""},
        {"[0]", -4, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadIndexList(c.value, c.count), ticks(c.expected)) << c.value << " / " << c.count;
}

// ReadIdList returns exactly count ints and fills them from bracketed tokens in order. It puts 0
// where a token cannot be read and where tokens run out, and each token ends at the next "]" so a
// bad token does not shift the ones after it. For "]5[7]", the "]" with no "[" before it gives 0,
// and reading resumes after it at "5[7]", which yields 7.
TEST(IndexLists, ReadIdsInListOrder)
{
    const struct
    {
        const char* value;
        int count;
        QList<int> expected;
    } cases[] = {
        {"[7][9]", 3, {7, 9, 0}},
        {"[7][9][11]", 2, {7, 9}},
        {"", 2, {0, 0}},
        {"[7]x[9]", 2, {7, 9}},           // text between tokens is skipped
        {"[a][9]", 2, {0, 9}},            // unreadable id: 0, and the next one still lines up
        {"[][9]", 2, {0, 9}},             //
        {"]5[7]", 2, {0, 7}},             // "]" before "[": 0, then cut after that "]"
        {"[7", 2, {0, 0}},                // no "]": nothing more to read
        {"7][8]", 2, {0, 8}},             // no "[" before the first "]"
        {"[-3][ 4][0x5]", 3, {-3, 0, 0}}, // decimal only
        {"[2147483648][1]", 2, {0, 1}},
        {"[1][2]", 0, {}},
        {"[1][2]", -1, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadIdList(c.value, c.count), c.expected) << c.value << " / " << c.count;
    // WriteIdList writes every id in the given order, repeats and negatives included, unlike
    // WriteIndexList, which writes only ticked positions.
    EXPECT_EQ(WriteIdList({12, 3, 12, -1}), QStringLiteral("[12][3][12][-1]"));
    EXPECT_EQ(ReadIdList(WriteIdList({12, 3, 12}), 3), QList<int>({12, 3, 12}));
}

TEST(IndexLists, LongListsReadInLinearTime)
{
    // Thousands of brands: the readers walk the value once, so this stays quick.
    const int count = 200000;
    // No time limit is asserted. With 200000 entries, a reader that rescanned the value for each
    // index would make this test very slow.
    QList<int> ids;
    QList<bool> ticked;
    for (int i = 0; i < count; ++i) {
        ids.append(100000 + i);
        // Every third position is ticked. Ids start at 100000, so each token holds six digits.
        ticked.append(i % 3 == 0);
    }
    EXPECT_EQ(ReadIdList(WriteIdList(ids), count), ids);
    EXPECT_EQ(ReadIndexList(WriteIndexList(ticked), count), ticked);
}

// The number is the text between the first "[" and the first "]", read as a decimal int, or 0 when
// it cannot be read or overflows. The name is everything after the first "]", or the whole line
// when there is none. So "x[5]Oil" gives 5 and "Oil", "Oil]Air" gives 0 and "Air", and "[12" gives
// 0 and "[12".
TEST(CacheLines, NumberInBracketsThenName)
{
    const struct
    {
        const char* line;
        int number;
        const char* name;
    } cases[] = {
        {"[1234]Filters", 1234, "Filters"},
        {"Filters", 0, "Filters"},
        {"[abc]Filters", 0, "Filters"},
        {"[12]Filter [x]", 12, "Filter [x]"}, // the first "]" ends the number
        {"[12]", 12, ""},
        {"[]Oil", 0, "Oil"},
        {"", 0, ""},
        {"Oil]Air", 0, "Air"}, // the name follows the first "]"
        {"x[5]Oil", 5, "Oil"},
        {"[-7]Oil", -7, "Oil"},
        {"[99999999999]Oil", 0, "Oil"},
        {"[12", 0, "[12"},
    };
    for (const auto& c : cases) {
        const CacheLine parsed = ParseCacheLine(QString::fromUtf8(c.line));
        EXPECT_EQ(parsed.number, c.number) << c.line;
        EXPECT_EQ(parsed.name, QString::fromUtf8(c.name)) << c.line;
    }
    // FormatCacheLine writes "[number]name". Because parsing stops at the first "]", a name
    // containing brackets survives the round trip, as the case with 77 shows.
    EXPECT_EQ(FormatCacheLine(1234, "Filters"), QStringLiteral("[1234]Filters"));
    const CacheLine back = ParseCacheLine(FormatCacheLine(77, QString::fromUtf8("Z\xC3\xBCnd [neu]")));
    EXPECT_EQ(back.number, 77);
    EXPECT_EQ(back.name, QString::fromUtf8("Z\xC3\xBCnd [neu]"));
}

// A short list encodes to a single Base64 line and an empty list to an empty string. Decoding
// returns the names sorted, so {"en", "de"} comes back as {"de", "en"}.
TEST(LanguageText, ShortListIsOneBase64Line)
{
    EXPECT_EQ(EncodeLanguageText({"en", "de"}), QStringLiteral("ZW4NCmRlDQo="));
    EXPECT_EQ(DecodeLanguageText("ZW4NCmRlDQo="), QStringList({"de", "en"}));
    EXPECT_EQ(EncodeLanguageText({}), QString());
    EXPECT_EQ(DecodeLanguageText(""), QStringList());
}

TEST(LanguageText, LineMarkAfterEveryFullLineOf76)
{
    // 57 bytes of UTF-8 fill exactly one line of 76, which is then followed by the mark too.
    const QString fits = QString(55, QLatin1Char('a'));
    // The 55 letters plus the two bytes that follow each name make 57 bytes, and 57 / 3 * 4 = 76
    // Base64 characters. The mark "###" therefore lands at index 76 and ends the value.
    const QString oneLine = EncodeLanguageText({fits});
    EXPECT_EQ(oneLine.size(), 76 + 3);
    EXPECT_TRUE(oneLine.endsWith("###"));
    EXPECT_EQ(oneLine.indexOf("###"), 76);
    EXPECT_EQ(DecodeLanguageText(oneLine), QStringList({fits}));

    const QStringList names = {"Deutsch",
                               "English",
                               QString::fromUtf8("Espa\xC3\xB1ol"),
                               QString::fromUtf8("Fran\xC3\xA7\x61is"),
                               "Italiano",
                               QString::fromUtf8("\xD0\xA0\xD1\x83\xD1\x81\xD1\x81\xD0\xBA\xD0\xB8\xD0\xB9")};
    const QString value = EncodeLanguageText(names);
    // Exactly one mark appears, after the first 76 characters, and the shorter remainder has none.
    EXPECT_EQ(value,
              QStringLiteral("RGV1dHNjaA0KRW5nbGlzaA0KRXNwYcOxb2wNCkZyYW7Dp2Fpcw0KSXRhbGlhbm8NCtCg0YPRgdGB"
                             "###0LrQuNC5DQo="));
    EXPECT_EQ(DecodeLanguageText(value), names);

    // The names "Language 00" to "Language 39" are zero-padded to two digits. Together they are
    // long enough to span several 76-character pieces.
    QStringList many;
    for (int i = 0; i < 40; ++i)
        many.append(QStringLiteral("Language %1").arg(i, 2, 10, QLatin1Char('0')));
    const QString long_ = EncodeLanguageText(many);
    // The value contains no CR or LF, so it stays on one settings line. Every piece before the
    // last is exactly 76 characters and the last is shorter.
    EXPECT_FALSE(long_.contains(QLatin1Char('\r')) || long_.contains(QLatin1Char('\n')));
    const QStringList pieces = long_.split("###");
    for (qsizetype i = 0; i + 1 < pieces.size(); ++i)
        EXPECT_EQ(pieces[i].size(), 76) << i;
    EXPECT_LT(pieces.last().size(), 76);
    EXPECT_EQ(DecodeLanguageText(long_), many);
}

TEST(LanguageText, DecodingSortsAndKeepsARepeatedNameOnce)
{
    // "de" is dropped as a repeat of "DE", the first spelling is kept, and the sort ignores case,
    // giving "DE", "en", "fr".
    EXPECT_EQ(DecodeLanguageText(EncodeLanguageText({"fr", "DE", "en", "de"})),
              QStringList({"DE", "en", "fr"}));
    // Line breaks of any kind and line marks in odd places are skipped.
    const QString withBreaks = EncodeLanguageText({"en", "de"}).insert(4, "###");
    EXPECT_EQ(DecodeLanguageText(withBreaks), QStringList({"de", "en"}));
}

TEST(LanguageText, DamagedValuesDoNotCrash)
{
    const char* damaged[] = {"###",
                             "#",
                             "====",
                             "ZW4",
                             "\xC3\xA4\xC3\xB6",
                             "ZW4NCmRlDQo=ZW4NCmRlDQo=",
                             "////////",
                             "ZW4NC###mRlDQo="};
    // These values only need to return without crashing; their results are not checked.
    for (const char* value : damaged)
        DecodeLanguageText(QString::fromUtf8(value));
    // A value cut short still gives the names before the cut.
    const QString value = EncodeLanguageText({"de", "en", "fr"});
    // The first 8 Base64 characters hold 6 bytes. That covers "de", its two trailing bytes and
    // part of the next name, so "de" is still decoded first.
    EXPECT_EQ(DecodeLanguageText(value.left(8)).first(), QStringLiteral("de"));
}

TEST(LanguageText, SurvivesTheSettingsFile)
{
    fixtures::TempDir dir;
    QStringList names;
    // Each name holds a non-ASCII letter and takes more than ten UTF-8 bytes. With 25 names, the
    // encoded value spans several marked pieces that must survive being stored in and read from
    // the INI file.
    for (int i = 0; i < 25; ++i)
        names.append(QString::fromUtf8("Sprache \xC3\xA4 %1").arg(i, 2, 10, QLatin1Char('0')));
    {
        // The store lives only in this scope, and UpdateFile writes it to disk. The store opened
        // below is therefore new and reads everything from the file.
        SettingsStore ini(SettingsFilePath(dir.folder()));
        ini.WriteInteger("SETTINGDATA_LANG", "LanguageExportID", 3);
        ini.WriteString("SETTINGDATA_LANG", "LanguageExportText", EncodeLanguageText(names));
        for (int i = 0; i < names.size(); ++i)
            ini.WriteInteger("SETTINGDATA_LANG", QStringLiteral("LanguageExport_LNGID[%1]").arg(i), 100 + i);
        ini.UpdateFile();
    }
    SettingsStore ini(SettingsFilePath(dir.folder()));
    const QStringList back = DecodeLanguageText(ini.ReadString("SETTINGDATA_LANG", "LanguageExportText", ""));
    EXPECT_EQ(back, names);
    // The numbered LanguageExport_LNGID keys written beside the text must also come back with
    // their values 100 + i.
    for (int i = 0; i < back.size(); ++i)
        EXPECT_EQ(ini.ReadInteger("SETTINGDATA_LANG", QStringLiteral("LanguageExport_LNGID[%1]").arg(i), 0),
                  100 + i);
}

} // namespace
