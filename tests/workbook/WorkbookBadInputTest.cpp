/*
 * Feeds Workbook::open files that each break one rule. They are built by editing the good package
 * from PackageWithSheet with withPart and withoutPart, or given as raw bytes, truncated or flipped
 * copies, or zips whose size fields declareSize rewrote. Each refusal must be a WorkbookError. In
 * the table-driven test the message must also name the file and hold a phrase for the fault, and
 * the refusal must come within ten seconds. The one test that must succeed opens, edits and saves
 * a sheet using every row up to Workbook::kMaxRow, so the limits that refuse bad input do not
 * refuse a full sheet.
 */
#include "WorkbookTestSupport.h"

#include "workbook/Workbook.h"

#include <gtest/gtest.h>

#include <QFile>

#include <chrono>

using namespace workbooktest;

namespace {

using Parts = std::vector<std::pair<std::string, std::string>>;

// Takes the package by value, so 'good' stays unchanged for the other cases. It replaces the bytes
// of the first part with that name, or appends the part when none has it.
Parts withPart(Parts parts, const std::string& name, const std::string& bytes)
{
    for (auto& [n, b] : parts)
        if (n == name) {
            b = bytes;
            return parts;
        }
    parts.emplace_back(name, bytes);
    return parts;
}

// Drops every part of that name; a name that is absent leaves the copy as it was.
Parts withoutPart(Parts parts, const std::string& name)
{
    std::erase_if(parts, [&](const auto& p) { return p.first == name; });
    return parts;
}

// A single numeric A1 cell, the body of the package that must open.
const std::string kRow = "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>";
const std::string kSst =
    "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><si><t>a</t></si></sst>";

// An inline string holding 'depth' empty <x> elements, each inside the one before; SheetXml adds
// its own levels on top, so 300 goes past the reader's depth limit.
std::string nested(int depth)
{
    std::string open, close;
    for (int i = 0; i < depth; ++i) {
        open += "<x>";
        close += "</x>";
    }
    return "<row r=\"1\"><c r=\"A1\"><is><t>" + open + close + "</t></is></c></row>";
}

// Sets the declared uncompressed size of every entry named 'name' in the local and central headers.
void declareSize(QByteArray& zipBytes, const QByteArray& name, quint32 size)
{
    // Visits every local header and every central directory entry; the third signature byte tells
    // which kind each is.
    for (const QByteArray& signature : {QByteArray("PK\x03\x04", 4), QByteArray("PK\x01\x02", 4)}) {
        const bool central = signature[2] == '\x01';
        for (qsizetype at = zipBytes.indexOf(signature); at >= 0; at = zipBytes.indexOf(signature, at + 4)) {
            // The name starts at offset 30 in a local header and at offset 46 in a central entry;
            // entries with another name are skipped.
            const qsizetype nameAt = at + (central ? 46 : 30);
            if (zipBytes.mid(nameAt, name.size()) != name)
                continue;
            // The uncompressed size lies at offset 22 in a local header and at 24 in a central
            // entry, and is written low byte first: 200 becomes C8 00 00 00.
            const qsizetype sizeAt = at + (central ? 24 : 22);
            for (int i = 0; i < 4; ++i)
                zipBytes[sizeAt + i] = char((size >> (8 * i)) & 0xFF);
        }
    }
}

TEST(WorkbookBadInput, EveryBrokenOrHostileFileIsRefusedWithAClearError)
{
    const Parts good = PackageWithSheet(SheetXml(kRow));
    // A case with an empty parts list is written as raw bytes instead. The level is passed to
    // WriteZip, and only the zip bomb raises it to 9.
    struct Case
    {
        const char* name;
        Parts parts;         // a package, or
        QByteArray raw;      // plain bytes
        const char* message; // a part of the error text
        int level = 1;       // of the deflate
    };
    // Entity b expands to five copies of a. The expected message is about the DOCTYPE, not about
    // expansion size.
    const std::string billionLaughs =
        "<?xml version=\"1.0\"?><!DOCTYPE worksheet [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b "
        "\"&a;&a;&a;&a;&a;\">]>"
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
        "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>&b;</t></is></c></row></sheetData></worksheet>";
    // This entity points at a local file from the shared strings part and must be refused with the
    // same DOCTYPE message.
    const std::string externalEntity =
        "<?xml version=\"1.0\"?><!DOCTYPE sst [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>"
        "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><si><t>&e;</t></si></sst>";
    // The external-entity case takes, as its workbook relationships, the fourth part of a package
    // built with kSst, so that sharedStrings.xml is linked. The zip bomb appends 60 MiB of spaces,
    // which level 9 shrinks to a small compressed part, and must fail on inflating.
    const std::vector<Case> cases = {
        {"plain text", {}, "just some text", "not a workbook"},
        {"empty file", {}, QByteArray(), "not a workbook"},
        {"a zip without a workbook", {{"readme.txt", "hello"}}, {}, "not a workbook"},
        {"a binary workbook part",
         withPart(withoutPart(good, "xl/workbook.xml"), "_rels/.rels",
                  "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                  "relationships\"><Relationship Id=\"rId1\" Type=\"http://schemas."
                  "openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
                  "Target=\"xl/workbook.bin\"/></Relationships>"),
         {},
         "not a workbook"},
        {"the sheet part missing", withoutPart(good, "xl/worksheets/sheet1.xml"), {}, "damaged"},
        {"no worksheet",
         withPart(good, "xl/workbook.xml",
                  "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                  "<sheets/></workbook>"),
         {},
         "no worksheet"},
        {"an encrypted workbook",
         {},
         QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(500, '\0') +
             QByteArray("E\0n\0c\0r\0y\0p\0t\0e\0d\0P\0a\0c\0k\0a\0g\0e\0", 32),
         "password"},
        {"a DOCTYPE with entities (billion laughs)",
         withPart(good, "xl/worksheets/sheet1.xml", billionLaughs),
         {},
         "DOCTYPE"},
        {"an external entity",
         withPart(withPart(good, "xl/sharedStrings.xml", externalEntity), "xl/_rels/workbook.xml.rels",
                  PackageWithSheet(SheetXml(kRow), kSst)[3].second),
         {},
         "DOCTYPE"},
        {"an undefined entity",
         withPart(good, "xl/worksheets/sheet1.xml", SheetXml("<row r=\"1\">&nbsp;</row>")),
         {},
         "entity"},
        {"a bad character reference",
         withPart(good, "xl/worksheets/sheet1.xml", SheetXml("<row r=\"1\">&#0;</row>")),
         {},
         "reference"},
        {"an unclosed element",
         withPart(good, "xl/worksheets/sheet1.xml", SheetXml("<row r=\"1\"><c r=\"A1\">")),
         {},
         "does not close"},
        {"the part ends early",
         withPart(good, "xl/worksheets/sheet1.xml", SheetXml(kRow).substr(0, 120)),
         {},
         "ends"},
        {"a tag left open",
         withPart(good, "xl/worksheets/sheet1.xml", SheetXml("<row r=\"1\"><c r=\"A1\" ")),
         {},
         "Malformed"},
        {"an attribute without quotes",
         withPart(good, "xl/worksheets/sheet1.xml", SheetXml("<row r=1/>")),
         {},
         "quotes"},
        {"two root elements",
         withPart(good, "xl/worksheets/sheet1.xml", SheetXml(kRow) + "<worksheet/>"),
         {},
         "root"},
        {"UTF-16", withPart(good, "xl/worksheets/sheet1.xml", std::string("\xFF\xFE<\0w\0", 6)), {}, "UTF-8"},
        {"elements nested 300 deep",
         withPart(good, "xl/worksheets/sheet1.xml", SheetXml(nested(300))),
         {},
         "deeper"},
        {"a column beyond XFD",
         withPart(good, "xl/worksheets/sheet1.xml",
                  SheetXml("<row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row>")),
         {},
         "outside the sheet"},
        {"a row beyond 1048576",
         withPart(good, "xl/worksheets/sheet1.xml",
                  SheetXml("<row r=\"1048577\"><c r=\"A1048577\"><v>1</v></c></row>")),
         {},
         "outside the sheet"},
        {"a cell in the wrong row",
         withPart(good, "xl/worksheets/sheet1.xml", SheetXml("<row r=\"1\"><c r=\"A2\"><v>1</v></c></row>")),
         {},
         "in row"},
        {"rows out of order",
         withPart(good, "xl/worksheets/sheet1.xml", SheetXml("<row r=\"2\"/><row r=\"1\"/>")),
         {},
         "comes after"},
        {"cells out of order",
         withPart(good, "xl/worksheets/sheet1.xml",
                  SheetXml("<row r=\"1\"><c r=\"B1\"/><c r=\"A1\"/></row>")),
         {},
         "out of order"},
        {"a shared string that is not there",
         withPart(good, "xl/worksheets/sheet1.xml",
                  SheetXml("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>5</v></c></row>")),
         {},
         "shared string"},
        {"a zip bomb",
         withPart(good, "xl/worksheets/sheet1.xml", SheetXml(kRow) + std::string(60 << 20, ' ')),
         {},
         "inflate",
         9},
        {"not a worksheet",
         withPart(good, "xl/worksheets/sheet1.xml", "<chartsheet/>"),
         {},
         "not a worksheet"},
    };
    fixtures::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case rewrites the same bad.xlsx, so each message is also checked for that name.
        const QString path = dir.path(QStringLiteral("bad.xlsx"));
        if (c.parts.empty())
            ASSERT_TRUE(dir.write(QStringLiteral("bad.xlsx"), c.raw));
        else
            ASSERT_TRUE(WriteZip(path, c.parts, c.level));
        // Each refusal must come within 10 s, so the zip bomb and deep nesting cannot be slow to
        // fail.
        const auto start = std::chrono::steady_clock::now();
        try {
            Workbook::open(path);
            ADD_FAILURE() << "opened";
        } catch (const WorkbookError& e) {
            EXPECT_NE(e.message().indexOf(QString::fromLatin1(c.message)), -1) << Std(e.message());
            EXPECT_NE(e.message().indexOf(QStringLiteral("bad.xlsx")), -1) << Std(e.message());
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    }
}

TEST(WorkbookBadInput, APartWhoseHeaderLiesAboutItsSizeIsRefused)
{
    fixtures::TempDir dir;
    // Inflating past what the header says, and a header that promises more than we inflate.
    for (const quint32 declared : {quint32(200), quint32(0x80000000)}) {
        SCOPED_TRACE(declared);
        const QString path = dir.path(QStringLiteral("lying.xlsx"));
        // The sheet has 100000 trailing spaces, far more than 200 bytes, while 0x80000000 promises
        // far more than the sheet holds.
        ASSERT_TRUE(WriteZip(path, PackageWithSheet(SheetXml(kRow + std::string(100000, ' ')))));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        // The local and the central copy get the same value, so the headers agree with each other
        // and only the inflated length can show the mismatch.
        declareSize(bytes, "xl/worksheets/sheet1.xml", declared);
        // Only size fields changed, so writing back over the file at offset 0 keeps its length.
        file.seek(0);
        file.write(bytes);
        file.close();
        EXPECT_THROW(Workbook::open(path), WorkbookError);
    }
}

TEST(WorkbookBadInput, ATruncatedOrCorruptedPackageIsRefused)
{
    QFile good(DataPath(QStringLiteral("openpyxl.xlsx")));
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    const QByteArray bytes = good.readAll();
    fixtures::TempDir dir;
    // The cuts fall at byte 100, at the middle, and 30 bytes before the end, where the zip's
    // closing directory lies.
    for (const qsizetype cut : {qsizetype(100), bytes.size() / 2, bytes.size() - 30}) {
        SCOPED_TRACE(cut);
        ASSERT_TRUE(dir.write(QStringLiteral("cut.xlsx"), bytes.left(cut)));
        EXPECT_THROW(Workbook::open(dir.path(QStringLiteral("cut.xlsx"))), WorkbookError);
    }
    // Flipped bytes inside the compressed sheet: the inflate or the checksum fails.
    const qsizetype sheetAt = bytes.indexOf("xl/worksheets/sheet1.xml") + 40;
    QByteArray flipped = bytes;
    for (int i = 0; i < 64; ++i)
        flipped[sheetAt + i] = char(flipped[sheetAt + i] ^ 0x5A);
    ASSERT_TRUE(dir.write(QStringLiteral("flipped.xlsx"), flipped));
    EXPECT_THROW(Workbook::open(dir.path(QStringLiteral("flipped.xlsx"))), WorkbookError);
}

TEST(WorkbookBadInput, ASheetOfAllRowsOpensAndSaves)
{
    std::string rows;
    // Reserved once for the whole text, so appending over a million rows does not reallocate again
    // and again.
    rows.reserve(48u << 20);
    for (int r = 1; r <= Workbook::kMaxRow; ++r)
        rows += "<row r=\"" + std::to_string(r) + "\"><c r=\"B" + std::to_string(r) + "\"><v>" +
                std::to_string(r % 97) + "</v></c></row>";
    fixtures::TempDir dir;
    const QString path = dir.path(QStringLiteral("tall.xlsx"));
    ASSERT_TRUE(WriteZip(path, PackageWithSheet(SheetXml(rows))));
    // Frees the text before opening, so the generated text and the opened book are not held
    // together.
    rows = std::string();
    const auto book = Workbook::open(path);
    EXPECT_EQ(book->lastRow(), Workbook::kMaxRow);
    // Only column B is filled, so lastColumn is 2; the values cycle through r % 97.
    EXPECT_EQ(book->lastColumn(), 2);
    EXPECT_EQ(Std(book->cellText(Workbook::kMaxRow, 2)), std::to_string(Workbook::kMaxRow % 97));
    // A new column C at the first and the last row makes the save change rows at both ends of the
    // sheet.
    book->setCellText(1, 3, QStringLiteral("price"));
    book->setCellNumber(Workbook::kMaxRow, 3, 1.5);
    book->saveCopyAs(dir.path(QStringLiteral("tall.changed.xlsx")));
    const auto copy = Workbook::open(dir.path(QStringLiteral("tall.changed.xlsx")));
    EXPECT_EQ(Std(copy->cellText(Workbook::kMaxRow, 3)), "1.5");
    // A row in the middle keeps its value through the save.
    EXPECT_EQ(Std(copy->cellText(500000, 2)), std::to_string(500000 % 97));
}

TEST(WorkbookBadInput, FilesThatAreNoWorkbooksAreRefusedByTheirName)
{
    fixtures::TempDir dir;
    EXPECT_THROW(Workbook::open(dir.path(QStringLiteral("missing.xlsx"))), WorkbookError);
    // dir.path with an empty name is the folder itself.
    EXPECT_THROW(Workbook::open(dir.path(QString())), WorkbookError); // a folder
    // The file holds only the PNG signature bytes, which do not form a zip.
    ASSERT_TRUE(dir.write(QStringLiteral("picture.png"), "\x89PNG\r\n\x1a\n"));
    EXPECT_THROW(Workbook::open(dir.path(QStringLiteral("picture.png"))), WorkbookError);
}

} // namespace
