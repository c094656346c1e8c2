/*
 * Opens workbook fixtures written by several tools, checks known cell texts and extents, applies
 * the same edits and saves a copy that check_copy.py compares with the source. The fixture table
 * drives three of the tests; each entry lists the parts the edits may change besides the sheet and
 * workbook part, and the parts that may be missing from the copy. The .xls and .ods files open
 * through LibreOffice and are checked against the .xlsx fixture LibreOffice wrote from the same
 * cells. The LibreOffice tests skip when office conversion is unavailable.
 */
#include "WorkbookTestSupport.h"

#include "workbook/Workbook.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

using namespace workbooktest;

namespace {

// One expected read: the text cellText returns for a 1-based row and column, where an empty string
// means the cell reads as empty.
struct Read
{
    int row;
    int column;
    const char* text;
};

// Everything the tests know about one fixture file under DataPath: its expected extent, the reads
// to check and the part lists passed to check_copy.py.
struct Fixture
{
    const char* file;
    int lastRow;
    int lastColumn;
    std::vector<Read> reads;
    QStringList changed; // parts the edits may change besides the sheet and the workbook part
    // Parts passed after --dropped: the VBA project for the .xlsm and the calculation chain for
    // the formula fixture.
    QStringList dropped;
};

// The sheet and workbook part are always listed as changed; the types and relationships parts are
// listed only by the fixtures that drop a part.
const QString kSheet = QStringLiteral("xl/worksheets/sheet1.xml");
const QString kWorkbookPart = QStringLiteral("xl/workbook.xml");
const QString kTypes = QStringLiteral("[Content_Types].xml");
const QString kRels = QStringLiteral("xl/_rels/workbook.xml.rels");

const std::vector<Fixture>& fixtures()
{
    // Built once and returned by reference; libreoffice.xlsx must stay last because the .xls/.ods
    // test takes it through back().
    static const std::vector<Fixture> all = {
        {"openpyxl.xlsx",
         11,
         28,
         {{1, 28, "remark"},
          {2, 3, "0 986 424 815"},
          {3, 5, "12.5"},
          {4, 5, ""},
          {6, 5, "n/a"},
          {8, 2, "45366"},
          {8, 3, "TRUE"},
          {8, 5, ""},
          {10, 2, "merged note"}},
         {},
         {}},
        {"openpyxl-chartsheet-first.xlsx", 6, 5, {{1, 1, "artid"}, {6, 2, "TRW"}}, {}, {}},
        {"xlsxwriter.xlsx",
         11,
         28,
         {{2, 4, "Brake pad"},
          {7, 5, "12.5"},
          {8, 1, "2002"},
          {7, 3, "TRUE"},
          {11, 2, "https://parts.example/bosch"}},
         {},
         {}},
        {"xlsxwriter-inline.xlsx", 11, 28, {{2, 2, "BOSCH"}, {1, 28, "remark"}}, {}, {}},
        {"xlsxwriter.xlsm",
         11,
         28,
         {{2, 4, "Brake pad"}},
         {kTypes, kRels},
         {QStringLiteral("xl/vbaProject.bin")}},
        {"handmade-formulas.xlsx",
         7,
         6,
         {{2, 1, "BOSCH "},
          {3, 2, "line\rbreak & more"},
          {3, 3, "12.3"},
          {4, 1, "#N/A"},
          {4, 2, "TRUE"},
          {4, 3, "1E+20"},
          {5, 1, "BOSCH"},
          {5, 3, "0.1"},
          {7, 6, "0"}},
         {kTypes, kRels},
         {QStringLiteral("xl/calcChain.xml")}},
        {"handmade-prefixed.xlsx",
         6,
         2,
         {{1, 2, "reference"}, {2, 2, "42"}, {5, 2, "7"}, {6, 1, "after 5"}},
         {},
         {}},
        {"libreoffice.xlsx",
         10,
         5,
         {{3, 5, "12.5"}, {8, 5, "12.5"}, {8, 2, "45366"}, {10, 2, "merged note"}},
         {},
         {}},
    };
    return all;
}

// Converts a 1-based column number to letters in bijective base 26: 28 gives (27 % 26) = 1, so
// 'B', then column becomes 27 / 26 = 1, giving 'A', so "AB". A column of 0 or less gives an empty
// string.
QString columnName(int column)
{
    QString letters;
    for (; column > 0; column = (column - 1) / 26)
        letters.prepend(QChar(u'A' + (column - 1) % 26));
    return letters;
}

// The run's edits: a "price" header right of the last column, two prices in column E.
QJsonObject writeHeaderAndPrices(Workbook& book)
{
    // The header goes one column right of the used range, so for openpyxl.xlsx (last column 28) it
    // lands in AC1. The returned object maps each written cell reference to its value for the
    // check script.
    const int header = book.lastColumn() + 1;
    book.setCellText(1, header, QStringLiteral("price"));
    book.setCellNumber(2, 5, 99.5);
    book.setCellNumber(3, 5, 1234);
    return QJsonObject{{columnName(header) + QLatin1Char('1'), QStringLiteral("price")},
                       {QStringLiteral("E2"), 99.5},
                       {QStringLiteral("E3"), 1234}};
}

// Each mismatch names its row and column, so one fixture can report several failures.
void expectReads(const Workbook& book, const Fixture& f)
{
    EXPECT_EQ(book.lastRow(), f.lastRow);
    EXPECT_EQ(book.lastColumn(), f.lastColumn);
    for (const Read& r : f.reads)
        EXPECT_EQ(Std(book.cellText(r.row, r.column)), r.text) << "row " << r.row << " column " << r.column;
}

TEST(WorkbookFixtures, EveryWriterAndFeatureSurvivesAnEditedCopyWithNothingElseChanged)
{
    fixtures::TempDir dir;
    for (const Fixture& f : fixtures()) {
        SCOPED_TRACE(f.file);
        const QString source = dir.path(QString::fromLatin1(f.file));
        ASSERT_TRUE(QFile::copy(DataPath(QString::fromLatin1(f.file)), source));
        const QByteArray before = FileHash(source);
        const QString copy = source + QStringLiteral(".changed.xlsx");
        QJsonObject written;
        // An exception from one fixture is recorded as a failure, and the loop moves on to the
        // next fixture instead of ending the test.
        try {
            const auto book = Workbook::open(source);
            expectReads(*book, f);
            written = writeHeaderAndPrices(*book);
            EXPECT_EQ(Std(book->cellText(1, f.lastColumn + 1)), "price");
            EXPECT_EQ(Std(book->cellText(2, 5)), "99.5");
            book->saveCopyAs(copy);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
            continue;
        }
        EXPECT_EQ(FileHash(source), before) << "the source changed";
        // The script gets the source, the copy, the written cells as compact JSON and the changed
        // parts; --dropped is passed only when the fixture lists parts.
        QStringList args{source,
                         copy,
                         QString::fromUtf8(QJsonDocument(written).toJson(QJsonDocument::Compact)),
                         QStringLiteral("--changed"),
                         kSheet,
                         kWorkbookPart};
        args << f.changed;
        if (!f.dropped.isEmpty())
            args << QStringLiteral("--dropped") << f.dropped;
        const PythonRun check = RunPython(QStringLiteral("check_copy.py"), args);
        EXPECT_EQ(check.exitCode, 0) << Std(check.output);
        // Read back by us as well: the edits are there.
        const auto reopened = Workbook::open(copy);
        EXPECT_EQ(Std(reopened->cellText(3, 5)), "1234");
        // The header makes the last column lastColumn + 1, but the prices in column E make it at
        // least 5: handmade-prefixed.xlsx grows from two columns to five.
        EXPECT_EQ(reopened->lastColumn(), std::max(f.lastColumn + 1, 5));
    }
}

TEST(WorkbookFixtures, ACopyWithoutEditsIsTheSamePartsByteForByte)
{
    fixtures::TempDir dir;
    // With "{}" as the written cells and no --changed list, the script is given no part that may
    // differ.
    for (const char* file : {"openpyxl.xlsx", "handmade-formulas.xlsx", "xlsxwriter.xlsx"}) {
        SCOPED_TRACE(file);
        const QString copy = dir.path(QString::fromLatin1(file));
        Workbook::open(DataPath(QString::fromLatin1(file)))->saveCopyAs(copy);
        const PythonRun check = RunPython(QStringLiteral("check_copy.py"),
                                          {DataPath(QString::fromLatin1(file)), copy, QStringLiteral("{}")});
        EXPECT_EQ(check.exitCode, 0) << Std(check.output);
    }
}

TEST(WorkbookFixtures, LibreOfficeOpensEveryCopyWithoutComplaint)
{
    if (!Workbook::officeConversionAvailable())
        GTEST_SKIP() << "soffice is not installed: the copies are not checked with LibreOffice";
    fixtures::TempDir dir;
    QStringList copies;
    for (const Fixture& f : fixtures()) {
        const QString copy = dir.path(QString::fromLatin1(f.file) + QStringLiteral(".changed.xlsx"));
        const auto book = Workbook::open(DataPath(QString::fromLatin1(f.file)));
        writeHeaderAndPrices(*book);
        book->saveCopyAs(copy);
        copies << copy;
    }
    // All copies go to a single script run after --libreoffice.
    const PythonRun check =
        RunPython(QStringLiteral("check_copy.py"), QStringList{QStringLiteral("--libreoffice")} + copies);
    EXPECT_EQ(check.exitCode, 0) << Std(check.output);
}

TEST(WorkbookFixtures, XlsAndOdsOpenThroughLibreOfficeAndSaveAsXlsx)
{
    if (!Workbook::officeConversionAvailable())
        GTEST_SKIP() << "soffice is not installed: .xls and .ods files cannot be opened";
    const Fixture& same = fixtures().back(); // the .xlsx LibreOffice wrote from the same cells
    fixtures::TempDir dir;
    // Conversions of other processes (a parallel run) must not count.
    const fixtures::PrivateTempFolder temp;
    const auto conversions = [&] {
        // Counts conversion folders left in the private temporary folder; it must be zero after
        // each save.
        return QDir(temp.path()).entryList({QStringLiteral("corvinel-convert-*")}, QDir::Dirs).size();
    };
    int files = 0;
    // Each pass adds its source copy and its edited copy to the directory, so the expected file
    // count grows by two per pass.
    for (const char* file : {"libreoffice.xls", "libreoffice.ods"}) {
        SCOPED_TRACE(file);
        const QString source = dir.path(QString::fromLatin1(file));
        ASSERT_TRUE(QFile::copy(DataPath(QString::fromLatin1(file)), source));
        const QByteArray before = FileHash(source);
        const QString copy = dir.path(QString::fromLatin1(file) + QStringLiteral(".changed.xlsx"));
        QJsonObject written;
        {
            const auto book = Workbook::open(source);
            expectReads(*book, same);
            written = writeHeaderAndPrices(*book);
            book->saveCopyAs(copy);
        }
        EXPECT_EQ(FileHash(source), before);
        // Nothing of the conversion is left beside the source or in the temporary folder.
        files += 2;
        EXPECT_EQ(QDir(dir.path(QString())).entryList(QDir::Files | QDir::Hidden).size(), files);
        EXPECT_EQ(conversions(), 0);
        // The reference is libreoffice.xlsx rather than the .xls or .ods source, and --cells-only
        // limits the comparison to cells.
        const PythonRun check =
            RunPython(QStringLiteral("check_copy.py"),
                      {DataPath(QStringLiteral("libreoffice.xlsx")), copy,
                       QString::fromUtf8(QJsonDocument(written).toJson(QJsonDocument::Compact)),
                       QStringLiteral("--cells-only")});
        EXPECT_EQ(check.exitCode, 0) << Std(check.output);
    }
}

} // namespace
