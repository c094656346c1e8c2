/*
 * Checks the text-file helpers. SaveTextFile writes a list of lines in a chosen encoding with CR
 * LF after each line, and reports failures through an optional error string. When a save fails it
 * leaves any earlier file as it was and no temporary file beside it. SplitLines breaks text at CR
 * LF, CR or LF. Each save test works in its own TempDir, which writes and reads back raw bytes.
 */
#include "platform/TextFile.h"
#include "tests/fixtures/TempDir.h"

#include <QFile>

#include <gtest/gtest.h>

TEST(TextFile, WritesBomAndCrLfAfterEveryLine)
{
    fixtures::TempDir dir;
    ASSERT_TRUE(SaveTextFile(dir.path("a.txt"), {QStringLiteral("x"), QString::fromUtf16(u"é")},
                             TextFileEncoding::Utf8Bom));
    // With the BOM encoding the bytes start with the BOM, and every line ends in CR LF, the last
    // one included. The non-ASCII character takes its two-byte UTF-8 form.
    EXPECT_EQ(dir.read("a.txt"), QByteArray("\xEF\xBB\xBFx\r\n\xC3\xA9\r\n"));
    ASSERT_TRUE(SaveTextFile(dir.path("b.txt"), {QString::fromUtf16(u"é€Ж")}, TextFileEncoding::Ansi));
    // In Ansi each of the three characters becomes one byte, and the last of them is written as a
    // question mark.
    EXPECT_EQ(dir.read("b.txt"), QByteArray("\xE9\x80?\r\n"));
}

TEST(TextFile, FailedSaveKeepsTheEarlierFile)
{
    fixtures::TempDir dir;
    ASSERT_TRUE(dir.write("keep.txt", "old"));
    QString error;
    {
        // A disk that fills up midway: the write fails after a few bytes (works for root too).
        fixtures::FileSizeLimit full(8);
        // A 1000-character line cannot fit under the 8-byte limit, so the save must fail and fill
        // in the error.
        EXPECT_FALSE(SaveTextFile(dir.path("keep.txt"), {QString(1000, QLatin1Char('n'))},
                                  TextFileEncoding::Utf8Bom, &error));
    }
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(dir.read("keep.txt"), QByteArray("old"));
    EXPECT_EQ(QDir(dir.path("")).entryList(QDir::Files), QStringList({"keep.txt"})); // no stray temp file
}

// Legal names too long for "NAME.XXXXXX" beside them, up to the longest: saved and replaced whole.
TEST(TextFile, ANameNearTheLongestAllowedIsSavedAndReplaced)
{
    fixtures::TempDir dir;
    for (const int length : {248, 249, 255}) {
        // Each name is length - 4 letters plus ".csv", so it is exactly length long. Adding
        // ".XXXXXX" (7 characters) gives 255 for 248, 256 for 249 and 262 for 255. So 248 is the
        // longest name whose temporary name still fits, and 249 is the first that does not.
        const QString name = QString(length - 4, QLatin1Char('r')) + QStringLiteral(".csv");
        for (const char* text : {"first", "second"}) {
            QString error;
            EXPECT_TRUE(
                SaveTextFile(dir.path(name), {QString::fromLatin1(text)}, TextFileEncoding::Ansi, &error))
                << length << qPrintable(error);
            EXPECT_EQ(dir.read(name), QByteArray(text) + "\r\n") << length;
        }
    }
    // Three names remain, one per length. Hidden is included so that a leftover temporary file
    // starting with a dot would be counted too.
    EXPECT_EQ(QDir(dir.path("")).entryList(QDir::Files | QDir::Hidden).size(), 3) << "no stray temp file";
}

TEST(TextFile, SaveIntoMissingFolderFails)
{
    fixtures::TempDir dir;
    QString error;
    EXPECT_FALSE(
        SaveTextFile(dir.path("no/such/a.txt"), {QStringLiteral("x")}, TextFileEncoding::Ansi, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(TextFile, SplitLinesAtCrLfOrEither)
{
    EXPECT_EQ(SplitLines(QStringLiteral("a\r\nb\rc\nd")), QStringList({"a", "b", "c", "d"}));
    // A terminator at the end gives no empty last line. Two LFs in a row keep an empty line
    // between them, and empty text gives no lines at all.
    EXPECT_EQ(SplitLines(QStringLiteral("a\r\n")), QStringList({"a"}));
    EXPECT_EQ(SplitLines(QStringLiteral("a\n\nb")), QStringList({"a", "", "b"}));
    EXPECT_EQ(SplitLines(QString()), QStringList());
}
