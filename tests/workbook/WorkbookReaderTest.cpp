/*
 * Tests the low-level workbook reading and cell-text helpers. The main test streams a
 * shared-strings part and a worksheet part through ReadSharedStrings and ReadSheet using sources
 * that hand out bytes in pieces of different sizes. It then checks that the dumped cells and the
 * recorded byte offsets of the sheet layout are identical for every piece size. The shared strings
 * are read first, because ReadSheet is given the pool's size. The other tests pin down number
 * display text and exact read-back, the limits of cell-reference parsing, the shifting of relative
 * references in formulas, and the escape form for special characters in cell text.
 */
#include "WorkbookTestSupport.h"

#include "workbook/Workbook.h"
#include "workbook/detail/CellText.h"
#include "workbook/detail/Formula.h"
#include "workbook/detail/SheetReader.h"
#include "workbook/detail/XmlReader.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace workbooktest;
using namespace workbook::detail;

namespace {

// Hands out the bytes a few at a time, so every token meets a buffer boundary somewhere.
class TrickleSource final : public ByteSource
{
public:
    // Only a string_view is kept, so the bytes must outlive the source; here they are strings
    // owned by the test body.
    TrickleSource(std::string_view bytes, size_t step) : m_bytes(bytes), m_step(step) {}
    size_t read(char* into, size_t max) override
    {
        // The piece is the smallest of the caller's room, the step and what is left. For example,
        // 10 bytes at step 3 come out as 3, 3, 3, 1 and then 0 on every later call.
        const size_t n = std::min({max, m_step, m_bytes.size() - m_at});
        std::memcpy(into, m_bytes.data() + m_at, n);
        m_at += n;
        return n;
    }

private:
    std::string_view m_bytes;
    size_t m_step;
    size_t m_at = 0;
};

// Renders each cell as reference, '=', a kind prefix and its value, ended by ';', and then appends
// the last row and column. One string comparison therefore covers contents, cell kinds and the
// sheet's extent. Booleans keep their value in index, and text cells that are neither shared nor
// numeric are looked up in the store's own text.
std::string dump(const CellStore& cells, const StringPool& shared)
{
    std::string out;
    cells.forEachCell([&](int row, int column, CellValue v) {
        out += CellReference(row, column) + '=';
        if (v.kind == CellKind::Shared)
            out += "s:" + std::string(shared.at(v.index));
        else if (v.kind == CellKind::Number || v.kind == CellKind::Integer)
            out += "n:" + NumberXml(cells.number(v));
        else if (v.kind == CellKind::Bool)
            out += v.index ? "TRUE" : "FALSE";
        else
            out += "t:" + std::string(cells.text(v.index));
        out += ';';
    });
    return out + " last " + std::to_string(cells.lastRow()) + "x" + std::to_string(cells.lastColumn());
}

TEST(WorkbookReader, AnyChunkingOfThePartReadsTheSame)
{
    // Covers a plain string and a rich string whose runs join to "rich " while the phonetic run is
    // left out. It also covers entity and numeric character references, the _x000D_ escape and a
    // CDATA section. Their pool indexes are 0 to 3.
    const std::string sst =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<sst xmlns=\"x\"><si><t>plain</t></si>"
        "<si><r><rPr><b/></rPr><t>ri</t></r><r><t xml:space=\"preserve\">ch </t></r>"
        "<rPh sb=\"0\" eb=\"1\"><t>PHONETIC</t></rPh></si>"
        "<si><t>a&amp;b&#x41;&#66;_x000D_&lt;</t></si><si><t><![CDATA[<raw>&]]></t></si></sst>";
    // Covers a byte-order mark, a single-quoted attribute containing '>', comments and a
    // processing instruction, and prefixed element names. It also has a row and cells without an r
    // attribute, an inline string, an error cell, a string formula with a cached value, a CDATA
    // number and an empty styled cell.
    const std::string sheet =
        "\xEF\xBB\xBF<?xml version='1.0'?><!-- lead --><x:worksheet xmlns:x=\"x\" a='1 > 0'>"
        "<x:dimension ref=\"A1:B2\"/><x:sheetData><?pi data?>\n"
        "<x:row r=\"1\" spans=\"1:3\"><x:c r=\"A1\" t=\"s\"><x:v>1</x:v></x:c><x:c "
        "r=\"B1\"><x:v>12.5</x:v></x:c>"
        "<x:c r=\"C1\" "
        "t=\"inlineStr\"><x:is><x:r><x:t>in</x:t></x:r><x:r><x:t>line\r\nnext</x:t></x:r></x:is></x:c></"
        "x:row>"
        "<x:row><x:c t=\"s\"><x:v>2</x:v></x:c><x:c t=\"b\"><x:v>1</x:v></x:c><x:c "
        "t=\"e\"><x:v>#DIV/0!</x:v></x:c>"
        "<x:c "
        "t=\"str\"><x:f>\"a\"&amp;\"b\"</x:f><x:v>ab</x:v></x:c><x:c><x:v><![CDATA[7]]></x:v></x:c></x:row>"
        "<x:row r=\"4\"><x:c r=\"B4\" t=\"s\"><x:v>3</x:v></x:c><x:c r=\"D4\" s=\"3\"/></x:row>"
        "</x:sheetData><!-- tail --></x:worksheet>\n<!-- after -->";
    // The first step, 1 << 20, hands over each part in one read. Its dump becomes the reference
    // that every smaller step must reproduce exactly.
    std::string expected;
    for (const size_t step : {size_t(1 << 20), size_t(1), size_t(2), size_t(3), size_t(7), size_t(64)}) {
        SCOPED_TRACE(step);
        StringPool shared;
        TrickleSource sstSource(sst, step);
        ReadSharedStrings(sstSource, QStringLiteral("sst"), shared);
        CellStore cells;
        SheetLayout layout;
        TrickleSource sheetSource(sheet, step);
        // shared.size() tells the sheet reader how many shared strings exist, so the pool must
        // already be filled.
        ReadSheet(sheetSource, QStringLiteral("sheet"), shared.size(), cells, layout);
        const std::string got = dump(cells, shared);
        if (expected.empty())
            expected = got;
        EXPECT_EQ(got, expected);
        EXPECT_EQ(layout.prefix, "x:");
        // partBytes must equal the whole part, including the trailing comment after the closing
        // worksheet tag.
        EXPECT_EQ(layout.partBytes, sheet.size());
        // Offsets count bytes from the start of the part, including the three-byte byte-order
        // mark.
        EXPECT_EQ(sheet.substr(layout.dimensionStart, layout.dimensionEnd - layout.dimensionStart),
                  "<x:dimension ref=\"A1:B2\"/>");
        // 14 is the length of "</x:sheetData>".
        EXPECT_EQ(sheet.substr(layout.sheetDataCloseStart, 14), "</x:sheetData>");
        // The rows stored are r=1, the unnumbered row that follows it (row 2), and r=4. Index 2 is
        // therefore the row from r=4, and its recorded span must cover exactly that element.
        ASSERT_EQ(cells.rowCount(), 3u);
        EXPECT_EQ(sheet.substr(cells.row(2).xmlStart, cells.row(2).xmlLength),
                  "<x:row r=\"4\"><x:c r=\"B4\" t=\"s\"><x:v>3</x:v></x:c><x:c r=\"D4\" s=\"3\"/></x:row>");
    }
    // Some traced values: A1 is shared index 1, "ri" plus "ch ". In C1 the "\r\n" arrives as "\n".
    // A2 is index 2 with its references and _x000D_ undone. D2 shows the cached formula text "ab",
    // and E2 the CDATA 7. "last 4x5" comes from row 4 and column E, the fifth column.
    EXPECT_EQ(expected,
              "A1=s:rich ;B1=n:12.5;C1=t:inline\nnext;A2=s:a&bAB\r<;B2=TRUE;C2=t:#DIV/0!;D2=t:ab;E2=n:7;"
              "B4=s:<raw>&; last 4x5");
}

// NumberText must give the text a spreadsheet displays, with at most 15 significant digits.
// NumberXml must give text that parses back to the identical double.
TEST(WorkbookReader, NumbersReadAsASpreadsheetShowsThem)
{
    // 0.1 + 0.2 shows as "0.3" after rounding to 15 digits, yet its stored text must still read
    // back bit-exact. 9.999999999999999e14 rounds up to 1E+15. 0.00001 stays in fixed notation,
    // 0.000001 switches to an exponent, and -0.0 shows as "0".
    const std::vector<std::pair<double, const char*>> cases = {
        {12, "12"},
        {12.5, "12.5"},
        {0.1 + 0.2, "0.3"},
        {12.300000000000001, "12.3"},
        {2.0 / 3, "0.666666666666667"},
        {-3.25, "-3.25"},
        {100000, "100000"},
        {123456789012345, "123456789012345"},
        {1e15, "1E+15"},
        {1e20, "1E+20"},
        {1.5e-7, "1.5E-07"},
        {0.00001, "0.00001"},
        {0.000001, "1E-06"},
        {45366, "45366"},
        {-0.0, "0"},
        {9.999999999999999e14, "1E+15"},
    };
    for (const auto& [value, text] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(Std(NumberText(value)), text);
        double back = 0;
        // A return of 1 means sscanf converted exactly one value.
        EXPECT_EQ(std::sscanf(NumberXml(value).c_str(), "%lf", &back), 1);
        // This compares for exact equality, with no tolerance.
        EXPECT_EQ(back, value) << "stored text must read back exactly";
    }
}

TEST(WorkbookReader, CellReferencesParseWithinTheSheetOnly)
{
    // Column letters count in base 26 with no zero digit: Z=26, AA=27, ZZ=26*26+26=702 and
    // AAA=703. XFD (16384) and row 1048576 are the largest values accepted. '$' anchors and lower
    // case are also accepted.
    const std::vector<std::tuple<const char*, int, int>> good = {
        {"A1", 1, 1},    {"Z9", 9, 26},    {"AA10", 10, 27},
        {"ZZ1", 1, 702}, {"AAA1", 1, 703}, {"XFD1048576", 1048576, 16384},
        {"$B$2", 2, 2},  {"c3", 3, 3}};
    for (const auto& [text, row, column] : good) {
        SCOPED_TRACE(text);
        CellPosition p;
        EXPECT_TRUE(ParseCellReference(text, p));
        EXPECT_EQ(p.row, row);
        EXPECT_EQ(p.column, column);
        // The '$' and lower-case inputs are left out of the round trip, since only the canonical
        // upper-case form is compared against CellReference.
        if (text[0] != '$' && text[0] != 'c') {
            EXPECT_EQ(CellReference(row, column), text);
        }
    }
    // Rejected inputs are: empty, a missing row or column, row 0, a column past XFD, a row past
    // 1048576, four letters, trailing text, digits first, a sign, a blank, and an overlong row.
    for (const char* bad :
         {"", "A", "1", "A0", "XFE1", "A1048577", "AAAA1", "A1B", "1A", "A-1", "A 1", "A99999999"}) {
        SCOPED_TRACE(bad);
        CellPosition p;
        EXPECT_FALSE(ParseCellReference(bad, p));
    }
}

TEST(WorkbookReader, FormulasMoveTheirRelativeReferencesOnly)
{
    struct Case
    {
        const char* formula;
        int rows, columns;
        const char* moved;
    };
    // For example, with rows 2 and columns 1, C2 becomes D4, C$2 becomes D$2 and $C2 becomes $C4,
    // while $C$2 stays. Text that only looks like a reference is not moved: function names such as
    // LOG10, string literals, quoted sheet names, structured-reference items, number exponents and
    // plain names. Moving to row 0 or past column XFD gives #REF!.
    const std::vector<Case> cases = {
        {"C2*2", 1, 0, "C3*2"},
        {"$C$2*C2+C$2+$C2", 2, 1, "$C$2*D4+D$2+$C4"},
        {"SUM(A1:B2)", 3, 0, "SUM(A4:B5)"},
        {"SUM(A:A)+SUM(1:2)", 1, 1, "SUM(B:B)+SUM(2:3)"},
        {"LOG10(A1)", 1, 0, "LOG10(A2)"},
        {"\"A1\"&A1", 1, 0, "\"A1\"&A2"},
        {"'Sheet A1'!A1+Sheet2!B2", 1, 0, "'Sheet A1'!A2+Sheet2!B3"},
        {"Table1[[#This Row],[A1]]+A1", 1, 0, "Table1[[#This Row],[A1]]+A2"},
        {"1.5E+10+A1", 1, 0, "1.5E+10+A2"},
        {"_xlfn.XLOOKUP(A1,B:B,C:C)", 0, 1, "_xlfn.XLOOKUP(B1,C:C,D:D)"},
        {"A1", -1, 0, "#REF!"},
        {"XFD1", 0, 1, "#REF!"},
        {"TRUE+PriceColumn", 5, 5, "TRUE+PriceColumn"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        EXPECT_EQ(ShiftFormula(c.formula, c.rows, c.columns), c.moved);
    }
}

TEST(WorkbookReader, TheWorkbookEscapeIsUndoneAndMadeAgain)
{
    // _xHHHH_ stands for one UTF-16 unit, and _x005F_ stands for '_' so the text after it stays
    // literal. A surrogate pair joins into one four-byte UTF-8 character. A lone high surrogate
    // gives the three bytes shown rather than half a pair, and an incomplete form is left
    // untouched.
    const std::vector<std::pair<std::string, const char*>> cases = {
        {"a_x000D_b", "a\rb"},
        {"_x005F_x0041_", "_x0041_"},
        {"_xD83D__xDE00_", "\xF0\x9F\x98\x80"},
        {"_xD83D_", "\xEF\xBF\xBD"},
        {"_x00", "_x00"},
        {"plain", "plain"},
    };
    for (const auto& [stored, text] : cases) {
        SCOPED_TRACE(stored);
        std::string s = stored;
        UnescapeCellText(s);
        EXPECT_EQ(s, text);
    }
    // '\r' and 0x01 become _xHHHH_ forms. The literal "_x0041_" gets an _x005F_ prefix so it
    // survives unescaping, and the XML specials become entities.
    EXPECT_EQ(EscapeCellText(QStringLiteral("a\rb_x0041_<&>\x01")),
              "a_x000D_b_x005F_x0041_&lt;&amp;&gt;_x0001_");
    // A literal "_x000D" before a character that is escaped itself must not become an escape.
    const QString tricky = QStringLiteral("line_x000D\x03");
    std::string roundTrip = EscapeCellText(tricky);
    // Without the _x005F_, the output "line_x000D_x0003_" would unescape as "line" followed by
    // '\r' and then "x0003_", losing both the literal text and the 0x03.
    EXPECT_EQ(roundTrip, "line_x005F_x000D_x0003_");
    UnescapeCellText(roundTrip);
    EXPECT_EQ(QString::fromStdString(roundTrip), tricky);
}

} // namespace
