/*
 * Edits xlsx packages through Workbook::setCellNumber and setCellText and saves them with
 * saveCopyAs. Each copy is then checked by reopening it, by reading its XML parts with
 * ReadZipPart, and through the Python scripts read_cells.py and check_copy.py. The tests cover
 * where new rows and cells go, which style a new cell takes, how text and numbers round-trip,
 * dropping the calculation chain and the macros, forcing full recalculation, writes that must be
 * refused, and that a save never touches the source or leaves a half-written copy. makeBook builds
 * a package with one sheet from a sheet body, and readCells returns the JSON that read_cells.py
 * prints.
 */
#include "WorkbookTestSupport.h"

#include "workbook/Workbook.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <limits>

using namespace workbooktest;

namespace {

// A package with this worksheet body, written into 'dir' under 'name'.
QString makeBook(const fixtures::TempDir& dir, const QString& name, const std::string& rows,
                 const std::string& beforeData = {}, const std::string& sharedStrings = {})
{
    // Uses EXPECT, not ASSERT, since gtest's ASSERT macros only work in functions returning void;
    // the path is returned either way.
    const QString path = dir.path(name);
    EXPECT_TRUE(WriteZip(path, PackageWithSheet(SheetXml(rows, beforeData), sharedStrings)));
    return path;
}

QJsonObject readCells(const QString& path)
{
    // A failed run is reported but still parsed; output that is not JSON gives an empty object.
    const PythonRun run = RunPython(QStringLiteral("read_cells.py"), {path});
    EXPECT_EQ(run.exitCode, 0) << Std(run.output);
    return QJsonDocument::fromJson(run.output.toUtf8()).object();
}

TEST(WorkbookEdit, NewRowsAndCellsGoInOrderAtEveryDistanceAndBeyondZAndZZ)
{
    fixtures::TempDir dir;
    // Rows 2, 4 and 6 are missing, and row 3 has a commented-out C3 between B3 and D3. New cells
    // must fill those gaps, and the commented cell must not be taken for a real one.
    const QString source = makeBook(dir, QStringLiteral("gaps.xlsx"),
                                    "<row r=\"1\"><c r=\"B1\"><v>1</v></c></row>"
                                    "<row r=\"3\"><!-- <c r=\"C3\"><v>9</v></c> --><c r=\"B3\"><v>3</v></c>"
                                    "<c r=\"D3\"><v>4</v></c></row>"
                                    "<row r=\"5\"/>");
    const QString copy = dir.path(QStringLiteral("gaps.changed.xlsx"));
    struct Write
    {
        int row, column;
        double value;
        const char* cell;
    };
    // Columns 28, 702, 703 and 16384 are AB, ZZ, AAA and XFD: the last two-letter column, the
    // first three-letter one, and the sheet's last column. {1,2} overwrites the existing B1, and
    // {7,1} adds a row after the last one.
    const std::vector<Write> writes = {{1, 2, 10, "B1"}, {2, 2, 20, "B2"},      {3, 1, 31, "A3"},
                                       {3, 3, 33, "C3"}, {3, 28, 328, "AB3"},   {5, 703, 5703, "AAA5"},
                                       {7, 1, 71, "A7"}, {1, 702, 1702, "ZZ1"}, {6, 16384, 616384, "XFD6"}};
    QJsonObject written;
    {
        const auto book = Workbook::open(source);
        for (const Write& w : writes) {
            book->setCellNumber(w.row, w.column, w.value);
            written.insert(QString::fromLatin1(w.cell), w.value);
        }
        // The write to A7 raises lastRow to 7, and XFD6 raises lastColumn to 16384.
        EXPECT_EQ(book->lastRow(), 7);
        EXPECT_EQ(book->lastColumn(), 16384);
        book->saveCopyAs(copy);
    }
    // Our reader refuses rows or cells out of order, so opening the copy checks the order.
    const auto reopened = Workbook::open(copy);
    for (const Write& w : writes) {
        SCOPED_TRACE(w.cell);
        // These values are integers of up to six digits, so QString::number with 'g' and 10 digits
        // gives the same text the book shows, such as 616384.
        EXPECT_EQ(reopened->cellText(w.row, w.column), QString::number(w.value, 'g', 10));
    }
    // D3 was not written and must keep its value next to the new C3.
    EXPECT_EQ(Std(reopened->cellText(3, 4)), "4");
    // check_copy.py gets the source, the copy, the written cells as JSON, and after --changed the
    // parts that may differ. An exit code of 0 counts as a pass.
    const PythonRun check = RunPython(
        QStringLiteral("check_copy.py"),
        {source, copy, QString::fromUtf8(QJsonDocument(written).toJson()), QStringLiteral("--changed"),
         QStringLiteral("xl/worksheets/sheet1.xml"), QStringLiteral("xl/workbook.xml")});
    EXPECT_EQ(check.exitCode, 0) << Std(check.output);
}

TEST(WorkbookEdit, AWrittenCellKeepsItsStyleAndANewOneTakesTheRowsOrTheColumns)
{
    fixtures::TempDir dir;
    // B1 has style 1 and a value, C1 has style 2 and no value, row 2 has style 1 with
    // customFormat, and columns C:D carry style 2 through <cols>.
    const QString source =
        makeBook(dir, QStringLiteral("styles.xlsx"),
                 "<row r=\"1\"><c r=\"B1\" s=\"1\"><v>1</v></c><c r=\"C1\" s=\"2\"/></row>"
                 "<row r=\"2\" s=\"1\" customFormat=\"1\"><c r=\"A2\"><v>2</v></c></row>",
                 "<cols><col min=\"3\" max=\"4\" width=\"9\" style=\"2\" customWidth=\"1\"/></cols>");
    const QString copy = dir.path(QStringLiteral("styles.changed.xlsx"));
    {
        const auto book = Workbook::open(source);
        book->setCellNumber(1, 2, 10);                    // styled cell with a value
        book->setCellText(1, 3, QStringLiteral("price")); // styled cell without a value
        book->setCellNumber(2, 5, 11);                    // new cell in a formatted row
        book->setCellNumber(4, 4, 12);                    // new row, formatted column
        book->setCellNumber(4, 6, 13);                    // new row, plain column
        book->saveCopyAs(copy);
    }
    const std::string xml = ReadZipPart(copy, "xl/worksheets/sheet1.xml");
    // Worked out: B1 and C1 keep s 1 and s 2. E2 is new in the formatted row and takes s 1. D4 is
    // in a new row but in column D, so it takes the column's s 2. F4 has neither a row nor a
    // column style and gets no s.
    for (const char* expected : {"<c r=\"B1\" s=\"1\"><v>10</v></c>",
                                 "<c r=\"C1\" s=\"2\" t=\"inlineStr\"><is><t>price</t></is></c>",
                                 "<c r=\"E2\" s=\"1\"><v>11</v></c>", "<c r=\"D4\" s=\"2\"><v>12</v></c>",
                                 "<c r=\"F4\"><v>13</v></c>", "<cols><col min=\"3\" max=\"4\""}) {
        EXPECT_NE(xml.find(expected), std::string::npos) << expected << "\nin " << xml;
    }
}

TEST(WorkbookEdit, RowsAndCellsWithoutReferencesKeepTheirPlaces)
{
    fixtures::TempDir dir;
    // Rows and cells without r count on from the one before. The first row is 1, the second is row
    // 2 with A, an empty B and C. Row 5 is explicit, and the unnamed row after it becomes 6.
    const QString source =
        makeBook(dir, QStringLiteral("implied.xlsx"),
                 "<row><c><v>11</v></c><c><v>12</v></c></row>"
                 "<row><c><v>21</v></c><c/><c><v>23</v></c></row>"
                 "<row r=\"5\"><c r=\"B5\"><v>52</v></c></row><row><c><v>61</v></c></row>");
    const QString copy = dir.path(QStringLiteral("implied.changed.xlsx"));
    {
        const auto book = Workbook::open(source);
        EXPECT_EQ(book->lastRow(), 6);
        EXPECT_EQ(book->lastColumn(), 3);
        EXPECT_EQ(Std(book->cellText(2, 3)), "23");
        EXPECT_EQ(Std(book->cellText(6, 1)), "61");
        book->setCellNumber(2, 2, 22); // the empty <c/> between two implied cells
        book->setCellNumber(1, 4, 14);
        book->setCellNumber(4, 1, 41); // a new row between implied rows and row 5
        book->saveCopyAs(copy);
    }
    const auto copyBook = Workbook::open(copy);
    // {3,1,""} checks that row 3 was never made.
    const std::vector<std::tuple<int, int, const char*>> expected = {
        {1, 1, "11"}, {1, 2, "12"}, {1, 4, "14"}, {2, 1, "21"}, {2, 2, "22"},
        {2, 3, "23"}, {4, 1, "41"}, {5, 2, "52"}, {6, 1, "61"}, {3, 1, ""}};
    for (const auto& [row, column, text] : expected)
        EXPECT_EQ(Std(copyBook->cellText(row, column)), text) << row << "," << column;
}

TEST(WorkbookEdit, NewCellsGoAmongTheCellsAndBeforeTheRowsExtensionsWhateverElseTheRowHolds)
{
    fixtures::TempDir dir;
    // The row starts with a foreign element, then an implied A1, then D1, and ends with extLst.
    // The new C1 and F1 must go among the cells. The overwritten A1 is written with its reference,
    // and extLst stays last.
    const QString source =
        makeBook(dir, QStringLiteral("odd.xlsx"),
                 "<row><o:note xmlns:o=\"urn:other\">odd</o:note><c><v>1</v></c><c r=\"D1\"><v>4</v></c>"
                 "<extLst><ext uri=\"urn:x\"/></extLst></row>");
    const QString copy = dir.path(QStringLiteral("odd.changed.xlsx"));
    {
        const auto book = Workbook::open(source);
        book->setCellNumber(1, 1, 5);
        book->setCellNumber(1, 3, 7);
        book->setCellNumber(1, 6, 9);
        book->saveCopyAs(copy);
    }
    const auto reopened = Workbook::open(copy);
    for (const auto& [column, text] :
         std::vector<std::pair<int, const char*>>{{1, "5"}, {3, "7"}, {4, "4"}, {6, "9"}})
        EXPECT_EQ(Std(reopened->cellText(1, column)), text) << column;
    const std::string xml = ReadZipPart(copy, "xl/worksheets/sheet1.xml");
    EXPECT_NE(xml.find("<row r=\"1\"><o:note xmlns:o=\"urn:other\">odd</o:note><c r=\"A1\"><v>5</v></c><c "
                       "r=\"C1\"><v>7</v></c>"
                       "<c r=\"D1\"><v>4</v></c><c r=\"F1\"><v>9</v></c><extLst>"),
              std::string::npos)
        << xml;
}

TEST(WorkbookEdit, AnEmptySheetTakesItsFirstCells)
{
    fixtures::TempDir dir;
    const QString source = dir.path(QStringLiteral("empty.xlsx"));
    // The dimension says A1, but sheetData is empty, so lastRow and lastColumn are 0 and not 1.
    ASSERT_TRUE(WriteZip(
        source,
        PackageWithSheet("<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                         "<dimension ref=\"A1\"/><sheetData/></worksheet>")));
    const QString copy = dir.path(QStringLiteral("empty.changed.xlsx"));
    {
        const auto book = Workbook::open(source);
        EXPECT_EQ(book->lastRow(), 0);
        EXPECT_EQ(book->lastColumn(), 0);
        EXPECT_EQ(Std(book->cellText(1, 1)), "");
        book->setCellText(1, 1, QStringLiteral("price"));
        book->setCellNumber(3, 2, 7);
        book->saveCopyAs(copy);
    }
    const auto reopened = Workbook::open(copy);
    EXPECT_EQ(Std(reopened->cellText(1, 1)), "price");
    EXPECT_EQ(Std(reopened->cellText(3, 2)), "7");
    // The dimension is rewritten from the cells now present: A1 and B3 span A1:B3.
    EXPECT_NE(ReadZipPart(copy, "xl/worksheets/sheet1.xml").find("<dimension ref=\"A1:B3\"/>"),
              std::string::npos);
}

TEST(WorkbookEdit, TheLastCellIsFoundWhateverTheDimensionSays)
{
    fixtures::TempDir dir;
    // B9 has only a style and no value, yet it still makes lastRow 9; C2 makes lastColumn 3.
    const QString source =
        makeBook(dir, QStringLiteral("wrong.xlsx"),
                 "<row r=\"2\"><c r=\"C2\"><v>1</v></c></row><row r=\"9\"><c r=\"B9\" s=\"1\"/></row>",
                 "<dimension ref=\"A1:A1\"/>");
    const auto book = Workbook::open(source);
    EXPECT_EQ(book->lastRow(), 9);
    EXPECT_EQ(book->lastColumn(), 3);
}

TEST(WorkbookEdit, TextsAndNumbersReadBackAsWritten)
{
    fixtures::TempDir dir;
    const QString source =
        makeBook(dir, QStringLiteral("texts.xlsx"), "<row r=\"1\"><c r=\"A1\"><v>0</v></c></row>");
    const QString copy = dir.path(QStringLiteral("texts.changed.xlsx"));
    // Characters XML cannot hold are stored in the workbook escape "_xHHHH_", which spreadsheet
    // programs undo; openpyxl shows it as stored.
    const QStringList texts = {QStringLiteral("  spaces around  "),
                               QStringLiteral("two\r\nlines"),
                               QStringLiteral("tab\there"),
                               QStringLiteral("a literal _x0041_ stays"),
                               QStringLiteral("<&>\"'"),
                               QStringLiteral("control \x01 character"),
                               QStringLiteral("Citro\u00ebn \U0001F600"),
                               QString()};
    // What openpyxl reads back: CR becomes _x000D_ and the control character becomes _x0001_. The
    // literal _x0041_ gets its underscore escaped as _x005F_, so reading does not turn it into A.
    QStringList stored = texts;
    stored[1] = QStringLiteral("two_x000D_\nlines");
    stored[3] = QStringLiteral("a literal _x005F_x0041_ stays");
    stored[5] = QStringLiteral("control _x0001_ character");
    // 0.1 + 0.2 is 0.30000000000000004: it must show as 0.3 but be stored in full. -0.0 shows as
    // 0.
    const std::vector<double> numbers = {0.1 + 0.2, 1e20, -3.25, 123456789012345.0, 1e-7, 4294967296.0, -0.0};
    {
        const auto book = Workbook::open(source);
        for (qsizetype i = 0; i < texts.size(); ++i)
            book->setCellText(int(i) + 1, 2, texts[i]);
        for (size_t i = 0; i < numbers.size(); ++i)
            book->setCellNumber(int(i) + 1, 3, numbers[i]);
        book->saveCopyAs(copy);
    }
    const auto reopened = Workbook::open(copy);
    const QJsonObject cells = readCells(copy).value(QStringLiteral("cells")).toObject();
    for (qsizetype i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(Std(texts[i]));
        // The escapes are undone on reading, so each text, including the empty one, comes back
        // exactly.
        EXPECT_EQ(reopened->cellText(int(i) + 1, 2), texts[i]);
        const QJsonObject cell = cells.value(QStringLiteral("B%1").arg(i + 1)).toObject();
        EXPECT_EQ(cell.value(QStringLiteral("v")).toString(), stored[i]);
    }
    // The shown texts round to 15 significant digits and switch to exponent form for 1e20 and
    // 1e-7, while 123456789012345 and 4294967296 are shown in full.
    const std::vector<const char*> shown = {"0.3",   "1E+20",      "-3.25", "123456789012345",
                                            "1E-07", "4294967296", "0"};
    for (size_t i = 0; i < numbers.size(); ++i) {
        SCOPED_TRACE(shown[i]);
        EXPECT_EQ(Std(reopened->cellText(int(i) + 1, 3)), shown[i]);
        // Stored exactly, not as the rounded text.
        EXPECT_EQ(
            cells.value(QStringLiteral("C%1").arg(i + 1)).toObject().value(QStringLiteral("v")).toDouble(),
            numbers[i]);
    }
}

TEST(WorkbookEdit, OverwritingAFormulaDropsTheCalculationChainAndAsksForRecalculation)
{
    fixtures::TempDir dir;
    const QString source = dir.path(QStringLiteral("formulas.xlsx"));
    ASSERT_TRUE(QFile::copy(DataPath(QStringLiteral("handmade-formulas.xlsx")), source));
    const QString copy = dir.path(QStringLiteral("formulas.changed.xlsx"));
    {
        const auto book = Workbook::open(source);
        book->setCellNumber(2, 5, 99); // E2, the master of the shared formula of E2:E5
        book->saveCopyAs(copy);
    }
    const std::string sheet = ReadZipPart(copy, "xl/worksheets/sheet1.xml");
    // E2 loses its formula. E3 and E5 were dependents of the shared master, and now hold their own
    // formulas, C3*2 and C5*2, with their cached values.
    EXPECT_NE(sheet.find("<c r=\"E2\"><v>99</v></c>"), std::string::npos) << sheet;
    EXPECT_NE(sheet.find("<c r=\"E3\"><f>C3*2</f><v>24.6</v></c>"), std::string::npos) << sheet;
    EXPECT_NE(sheet.find("<c r=\"E5\"><f>C5*2</f><v>0.2</v></c>"), std::string::npos) << sheet;
    EXPECT_EQ(sheet.find("si=\"0\""), std::string::npos) << "a dependent still points at the dropped master";
    EXPECT_NE(sheet.find("<f t=\"shared\" ref=\"E7:F7\" si=\"1\">SUM(E2:E5)</f>"), std::string::npos)
        << "an untouched shared formula changed";
    // calcChain.xml goes from the package, together with its content type and its relationship.
    EXPECT_TRUE(ReadZipPart(copy, "xl/calcChain.xml").empty());
    EXPECT_EQ(ReadZipPart(copy, "[Content_Types].xml").find("calcChain"), std::string::npos);
    EXPECT_EQ(ReadZipPart(copy, "xl/_rels/workbook.xml.rels").find("calcChain"), std::string::npos);
    // The existing calcId is kept, and fullCalcOnLoad is added so the copy is recalculated when
    // opened.
    EXPECT_NE(ReadZipPart(copy, "xl/workbook.xml").find("<calcPr calcId=\"191029\" fullCalcOnLoad=\"1\"/>"),
              std::string::npos);
}

TEST(WorkbookEdit, FullRecalculationIsSetWhateverTheCalculationSettingsLookLike)
{
    const std::string ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                           "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
    const std::string sheets = "<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets>";
    struct Case
    {
        const char* name;
        std::string workbook;
        std::string expected;
    };
    // Without a calcPr, one is inserted after sheets and before extLst. An existing calcPr gets
    // fullCalcOnLoad set to 1, whether the old value used single quotes or the element has
    // content. A prefixed root gets a prefixed calcPr.
    const std::vector<Case> cases = {
        {"none", "<workbook " + ns + ">" + sheets + "</workbook>",
         sheets + "<calcPr fullCalcOnLoad=\"1\"/></workbook>"},
        {"none, before the extensions", "<workbook " + ns + ">" + sheets + "<extLst/></workbook>",
         "<calcPr fullCalcOnLoad=\"1\"/><extLst/>"},
        {"off", "<workbook " + ns + ">" + sheets + "<calcPr calcId=\"1\" fullCalcOnLoad='0'/></workbook>",
         "<calcPr calcId=\"1\" fullCalcOnLoad=\"1\"/>"},
        {"with content", "<workbook " + ns + ">" + sheets + "<calcPr calcId=\"1\"></calcPr></workbook>",
         "<calcPr calcId=\"1\" fullCalcOnLoad=\"1\"></calcPr>"},
        {"prefixed",
         "<x:workbook xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><x:sheets><x:sheet "
         "name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></x:sheets></x:workbook>",
         "</x:sheets><x:calcPr fullCalcOnLoad=\"1\"/></x:workbook>"},
    };
    fixtures::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto parts = PackageWithSheet(SheetXml("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"));
        for (auto& [name, bytes] : parts)
            if (name == "xl/workbook.xml")
                bytes = c.workbook;
        const QString source = dir.path(QStringLiteral("calc.xlsx"));
        ASSERT_TRUE(WriteZip(source, parts));
        const auto book = Workbook::open(source);
        book->setCellNumber(1, 1, 2);
        book->saveCopyAs(dir.path(QStringLiteral("calc.changed.xlsx")));
        const std::string workbook =
            ReadZipPart(dir.path(QStringLiteral("calc.changed.xlsx")), "xl/workbook.xml");
        EXPECT_NE(workbook.find(c.expected), std::string::npos) << workbook;
        // find equal to rfind means the attribute appears only once, so setting it never adds a
        // second copy.
        EXPECT_EQ(workbook.find("fullCalcOnLoad"), workbook.rfind("fullCalcOnLoad"));
    }
}

TEST(WorkbookEdit, TheMacrosOfAnXlsmAreDroppedAndTheCopyIsAnXlsx)
{
    fixtures::TempDir dir;
    const QString copy = dir.path(QStringLiteral("macros.changed.xlsx"));
    // An xlsm saved as .xlsx: the content type must become the plain sheet main type. vbaProject
    // must go from the content types, the relationships and the parts.
    Workbook::open(DataPath(QStringLiteral("xlsxwriter.xlsm")))->saveCopyAs(copy);
    const std::string types = ReadZipPart(copy, "[Content_Types].xml");
    EXPECT_NE(types.find("spreadsheetml.sheet.main+xml"), std::string::npos) << types;
    EXPECT_EQ(types.find("macroEnabled"), std::string::npos) << types;
    EXPECT_EQ(types.find("vbaProject"), std::string::npos) << types;
    EXPECT_TRUE(ReadZipPart(copy, "xl/vbaProject.bin").empty());
    EXPECT_EQ(ReadZipPart(copy, "xl/_rels/workbook.xml.rels").find("vbaProject"), std::string::npos);
    // Everything else of the package is there.
    EXPECT_EQ(ReadZipPart(copy, "xl/styles.xml"),
              ReadZipPart(DataPath(QStringLiteral("xlsxwriter.xlsm")), "xl/styles.xml"));
}

TEST(WorkbookEdit, OnlyTheMacroPartsGoFromAPackageWithUnusualNeighbours)
{
    const std::string ns = "http://schemas.openxmlformats.org/";
    // Adds a Default entry giving bin files the vbaProject type, and a vbaProject relationship
    // closed with an end tag rather than self-closing. Each sits next to a foreign element that
    // must survive the removal.
    auto parts = PackageWithSheet(SheetXml("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"));
    for (auto& [name, bytes] : parts) {
        if (name == "[Content_Types].xml")
            bytes.insert(bytes.find("<Override"),
                         "<Default Extension=\"bin\" ContentType=\"application/vnd.ms-office.vbaProject\"/>"
                         "<Other xmlns=\"urn:other\">kept</Other>");
        if (name == "xl/_rels/workbook.xml.rels")
            bytes.insert(
                bytes.find("</Relationships>"),
                "<Relationship Id=\"rId9\" Type=\"http://schemas.microsoft.com/office/2006/relationships/"
                "vbaProject\" Target=\"vbaProject.bin\"></Relationship><Note "
                "xmlns=\"urn:other\">also</Note>");
    }
    parts.emplace_back("xl/vbaProject.bin", "macros");
    fixtures::TempDir dir;
    const QString source = dir.path(QStringLiteral("odd.xlsm"));
    ASSERT_TRUE(WriteZip(source, parts));
    const QString copy = dir.path(QStringLiteral("odd.changed.xlsx"));
    Workbook::open(source)->saveCopyAs(copy);
    const std::string types = ReadZipPart(copy, "[Content_Types].xml");
    const std::string rels = ReadZipPart(copy, "xl/_rels/workbook.xml.rels");
    EXPECT_EQ(types.find("vbaProject"), std::string::npos) << types;
    EXPECT_NE(types.find("<Other xmlns=\"urn:other\">kept</Other>"), std::string::npos) << types;
    EXPECT_EQ(rels.find("vbaProject"), std::string::npos) << rels;
    EXPECT_NE(rels.find("<Note xmlns=\"urn:other\">also</Note>"), std::string::npos) << rels;
    EXPECT_TRUE(ReadZipPart(copy, "xl/vbaProject.bin").empty());
}

TEST(WorkbookEdit, WritesThatASpreadsheetRefusesAreRefused)
{
    const auto book = Workbook::open(DataPath(QStringLiteral("xlsxwriter.xlsx")));
    const auto refused = [&](auto write) {
        try {
            write();
        } catch (const WorkbookError&) {
            return true;
        }
        return false;
    };
    EXPECT_TRUE(refused([&] { book->setCellNumber(9, 1, 1); })) << "inside the array formula A8:A9";
    EXPECT_TRUE(refused([&] { book->setCellNumber(8, 1, 1); })) << "the array formula's own cell";
    // Row 0, column 16385 and row 1048577 are outside the sheet, and NaN and infinity cannot be
    // stored. 32768 characters is one over the cell limit, while 32767 characters and the corner
    // cell XFD1048576 are accepted.
    EXPECT_TRUE(refused([&] { book->setCellNumber(0, 1, 1); }));
    EXPECT_TRUE(refused([&] { book->setCellNumber(1, 16385, 1); }));
    EXPECT_TRUE(refused([&] { book->setCellNumber(1048577, 1, 1); }));
    EXPECT_TRUE(refused([&] { book->setCellNumber(2, 5, std::numeric_limits<double>::quiet_NaN()); }));
    EXPECT_TRUE(refused([&] { book->setCellNumber(2, 5, std::numeric_limits<double>::infinity()); }));
    EXPECT_TRUE(refused([&] { book->setCellText(2, 5, QString(32768, QLatin1Char('x'))); }));
    EXPECT_FALSE(refused([&] { book->setCellText(2, 5, QString(32767, QLatin1Char('x'))); }));
    EXPECT_FALSE(refused([&] { book->setCellNumber(1048576, 16384, 1); }));
    // Reading outside the sheet gives empty text and does not throw.
    EXPECT_EQ(Std(book->cellText(0, 0)), "");
    EXPECT_EQ(Std(book->cellText(1048577, 1)), "");
}

TEST(WorkbookEdit, ASaveNeverWritesTheSourceAndAFailedSaveKeepsTheEarlierCopy)
{
    fixtures::TempDir dir;
    const QString source = dir.path(QStringLiteral("prices.xlsx"));
    ASSERT_TRUE(QFile::copy(DataPath(QStringLiteral("openpyxl.xlsx")), source));
    const QByteArray sourceHash = FileHash(source);
    const auto book = Workbook::open(source);
    book->setCellNumber(2, 5, 1);
    // The source is refused both by its own path and through "./", so the check compares the paths
    // as resolved, not as typed.
    EXPECT_THROW(book->saveCopyAs(source), WorkbookError);
    EXPECT_THROW(book->saveCopyAs(dir.path(QStringLiteral("./prices.xlsx"))), WorkbookError);
    // A copy into a folder that does not exist fails.
    EXPECT_THROW(book->saveCopyAs(dir.path(QStringLiteral("missing/prices.changed.xlsx"))), WorkbookError);

    const QString copy = dir.path(QStringLiteral("prices.changed.xlsx"));
    ASSERT_TRUE(dir.write(QStringLiteral("prices.changed.xlsx"), "earlier copy"));
    {
        // FileSizeLimit caps written files at 4096 bytes in this scope, so the save fails partway.
        // The earlier copy must stay as it was, and the folder must hold only the source and that
        // copy.
        fixtures::FileSizeLimit limit(4096); // the disk fills up during the save
        EXPECT_THROW(book->saveCopyAs(copy), WorkbookError);
    }
    EXPECT_EQ(dir.read(QStringLiteral("prices.changed.xlsx")), QByteArray("earlier copy"));
    EXPECT_EQ(QDir(dir.path(QString())).entryList(QDir::Files | QDir::Hidden).size(), 2)
        << "a temporary file was left";
    // Without the limit the same save succeeds and replaces the earlier copy.
    book->saveCopyAs(copy);
    EXPECT_EQ(Std(Workbook::open(copy)->cellText(2, 5)), "1");
    EXPECT_EQ(FileHash(source), sourceHash);
}

} // namespace
