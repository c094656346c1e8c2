/*
 * Checks how Workbook::open reads delimited text files. grid flattens a book into "r,c=text"
 * lines, so each case compares the whole parse as one string. The cases cover quoting, the ="..."
 * text form, line ends, encodings and the choice of separator. The limits test probes 16384
 * columns and 32767 characters per cell. The save test runs read_cells.py on the xlsx copy to see
 * which cells were stored as numbers and which as text.
 */
#include "WorkbookTestSupport.h"

#include "workbook/Workbook.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

using namespace workbooktest;

namespace {

// Every cell of the table as "r,c=text" lines, empty cells left out.
std::string grid(const Workbook& book)
{
    // Scans only up to lastRow and lastColumn and skips empty texts. So in "empty fields and blank
    // lines" the blank second line shows up only as the missing row 2.
    std::string out;
    for (int r = 1; r <= book.lastRow(); ++r)
        for (int c = 1; c <= book.lastColumn(); ++c)
            if (!book.cellText(r, c).isEmpty())
                out += std::to_string(r) + ',' + std::to_string(c) + '=' + Std(book.cellText(r, c)) + '\n';
    return out;
}

TEST(WorkbookCsv, TablesReadAsASpreadsheetReadsThem)
{
    struct Case
    {
        const char* name;
        QByteArray bytes;
        const char* cells;
    };
    // Worked example from the second case: the field "=""A;1""" unquotes to ="A;1", a formula made
    // of one quoted text, which is read as the text A;1. "5;..." ends up as a lone quote mark. In
    // "a tie keeps ';'" the line has one comma and one semicolon, and ';' is chosen. In the
    // Windows-1252 case the byte EB must come out as the UTF-8 bytes C3 AB. A formula with more
    // than one text, such as ="A"&"B", stays as written.
    const std::vector<Case> cases = {
        {"our parts table: BOM, CR LF, ';', ='...' and a quote left unescaped",
         "\xEF\xBB\xBF\"artid\";\"manufacturer\";\"reference\";\"name\";\"price\"\r\n"
         "1001;\"FEBI \"BILSTEIN\"\";=\"0 986 424 815\";\"\";0\r\n",
         "1,1=artid\n1,2=manufacturer\n1,3=reference\n1,4=name\n1,5=price\n"
         "2,1=1001\n2,2=FEBI \"BILSTEIN\"\n2,3=0 986 424 815\n2,5=0\n"},
        {"our parts table: a part number with the separator or a quote as a quoted formula",
         "\"artid\";\"reference\"\r\n"
         "1;\"=\"\"A;1\"\"\"\r\n"
         "2;\"=\"\"X\"\"\"\"Y\"\"\"\r\n"
         "3;\"=\"\"AB\"\"\"\"\"\"\"\r\n"
         "4;\"=\"\"N\nL\"\"\"\r\n"
         "5;\"=\"\"\"\"\"\"\"\"\"\r\n"
         "6;=\"=+1\"\r\n"
         "7;\"=\"\"A\"\"\"\";B\"\"\"\r\n",
         "1,1=artid\n1,2=reference\n2,1=1\n2,2=A;1\n3,1=2\n3,2=X\"Y\n4,1=3\n4,2=AB\"\n5,1=4\n5,2=N\nL\n"
         "6,1=5\n6,2=\"\n7,1=6\n7,2==+1\n8,1=7\n8,2=A\";B\n"},
        {"a quoted formula that is more than one text stays as written",
         "a;b;c\r\n\"=\"\"A\"\"&\"\"B\"\"\";\"=1+2\";\"=\"\"open\"\r\n",
         "1,1=a\n1,2=b\n1,3=c\n2,1==\"A\"&\"B\"\n2,2==1+2\n2,3==\"open\n"},
        {"commas, doubled quotes and a line break inside quotes, LF",
         "a,b,c\n\"x, y\",\"say \"\"hi\"\"\",\"two\nlines\"\n",
         "1,1=a\n1,2=b\n1,3=c\n2,1=x, y\n2,2=say \"hi\"\n2,3=two\nlines\n"},
        {"TAB", "a\tb\tc;d\n1\t2\n", "1,1=a\n1,2=b\n1,3=c;d\n2,1=1\n2,2=2\n"},
        {"CR line ends, no end at the end", "a;b\r1;2\r3", "1,1=a\n1,2=b\n2,1=1\n2,2=2\n3,1=3\n"},
        {"Windows-1252", "Marke;Preis\r\nCitro\xEBn;1\r\n",
         "1,1=Marke\n1,2=Preis\n2,1=Citro\xC3\xAB"
         "n\n2,2=1\n"},
        {"empty fields and blank lines", "a;;c;\n\n;e\n", "1,1=a\n1,3=c\n3,2=e\n"},
        {"a tie keeps ';'", "a,b;c\n", "1,1=a,b\n1,2=c\n"},
        {"separators inside quotes do not count", "\"a;b;c\",d,e\n", "1,1=a;b;c\n1,2=d\n1,3=e\n"},
        {"an unclosed quote runs to the end", "a;\"b\nc", "1,1=a\n1,2=b\nc\n"},
    };
    fixtures::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case overwrites the same table.csv before opening it.
        ASSERT_TRUE(dir.write(QStringLiteral("table.csv"), c.bytes));
        EXPECT_EQ(grid(*Workbook::open(dir.path(QStringLiteral("table.csv")))), c.cells);
    }
}

TEST(WorkbookCsv, TablesPastASheetsLimitsAreRefused)
{
    fixtures::TempDir dir;
    // 16384 semicolons make 16385 columns, one over the limit. A cell of 32768 characters is one
    // over the cell limit. fits.csv uses 16383 semicolons, making 16384 columns, and a last cell
    // of 32767 characters, so both limits are reached exactly.
    ASSERT_TRUE(dir.write(QStringLiteral("wide.csv"), QByteArray(16384, ';') + "x\n"));
    EXPECT_THROW(Workbook::open(dir.path(QStringLiteral("wide.csv"))), WorkbookError);
    ASSERT_TRUE(dir.write(QStringLiteral("long.csv"), "a;" + QByteArray(32768, 'x') + "\n"));
    EXPECT_THROW(Workbook::open(dir.path(QStringLiteral("long.csv"))), WorkbookError);
    ASSERT_TRUE(
        dir.write(QStringLiteral("fits.csv"), QByteArray(16383, ';') + QByteArray(32767, 'x') + "\n"));
    const auto book = Workbook::open(dir.path(QStringLiteral("fits.csv")));
    EXPECT_EQ(book->lastColumn(), 16384);
}

TEST(WorkbookCsv, ATableIsSavedAsAWorkbookWithNumbersAsNumbersAndReferencesAsText)
{
    fixtures::TempDir dir;
    const QString source = dir.path(QStringLiteral("BOSCH.csv"));
    ASSERT_TRUE(dir.write(QStringLiteral("BOSCH.csv"),
                          "\xEF\xBB\xBF\"artid\";\"manufacturer\";\"reference\";\"name\";\"price\"\r\n"
                          "1001;\"BOSCH\";=\"0 986 424 815\";\"Brake pad\";0\r\n"
                          "1002;\"BOSCH\";01089;\"1234\";12,50\r\n"
                          "0042;\"BOSCH\";4711;=\"=1+1\";\r\n"));
    // Hashed before opening, so the check after the block shows that neither reading nor the
    // refused save onto the source changed it.
    const QByteArray before = FileHash(source);
    const QString copy = dir.path(QStringLiteral("BOSCH.changed.xlsx"));
    {
        const auto book = Workbook::open(source);
        // The leading zero of 0042 survives, so the field was kept as text.
        EXPECT_EQ(Std(book->cellText(4, 1)), "0042");
        book->setCellNumber(2, 5, 19.99);
        book->setCellText(1, 6, QStringLiteral("note"));
        // The table has four rows, so row 5 must be added when saving.
        book->setCellNumber(5, 6, 3); // past the table's end
        // Saving onto the source is refused; the copy under the other name is written.
        EXPECT_THROW(book->saveCopyAs(source), WorkbookError);
        book->saveCopyAs(copy);
    }
    EXPECT_EQ(FileHash(source), before);
    const PythonRun run = RunPython(QStringLiteral("read_cells.py"), {copy});
    ASSERT_EQ(run.exitCode, 0) << Std(run.output);
    const QJsonObject book = QJsonDocument::fromJson(run.output.toUtf8()).object();
    // The sheet takes its name from the source file's base name.
    EXPECT_EQ(Std(book.value(QStringLiteral("sheet")).toString()), "BOSCH");
    const QJsonObject cells = book.value(QStringLiteral("cells")).toObject();
    struct Expect
    {
        const char* cell;
        const char* type;
        QJsonValue value;
    };
    // Column C, the reference column, stays text even for 01089 and 4711. The quoted "1234" and
    // ="=1+1" stay text. 12,50 with a decimal comma is read as 12.5. E2's 0 is overwritten by
    // 19.99. The empty last field of row 4 writes no E4 cell.
    const std::vector<Expect> expected = {
        {"A1", "s", QStringLiteral("artid")},
        {"A2", "n", 1001},
        {"C2", "s", QStringLiteral("0 986 424 815")},
        {"C3", "s", QStringLiteral("01089")},
        {"C4", "s", QStringLiteral("4711")}, // the reference column
        {"D3", "s", QStringLiteral("1234")}, // quoted: text
        {"A4", "s", QStringLiteral("0042")}, // a leading zero: text
        {"D4", "s", QStringLiteral("=1+1")}, // never a formula
        {"E2", "n", 19.99},
        {"E3", "n", 12.5},
        {"F1", "s", QStringLiteral("note")},
        {"F5", "n", 3},
    };
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.cell);
        const QJsonObject cell = cells.value(QString::fromLatin1(e.cell)).toObject();
        EXPECT_EQ(Std(cell.value(QStringLiteral("t")).toString()), e.type);
        EXPECT_EQ(cell.value(QStringLiteral("v")), e.value);
    }
    EXPECT_FALSE(cells.contains(QStringLiteral("E4")));
}

} // namespace
