#pragma once

#include <QString>

#include <cstdint>
#include <string>
#include <string_view>

namespace workbook::detail {

struct CellPosition
{
    int row = 0;
    int column = 0;
};

struct CellRange
{
    CellPosition first;
    CellPosition last;
    bool contains(int row, int column) const
    {
        return row >= first.row && row <= last.row && column >= first.column && column <= last.column;
    }
};

// "A1" notation. Parsing accepts "$" marks and lower case; false for anything else or a position
// outside the sheet's bounds. A column alone ("AB") is parsed by parseColumnLetters.
bool ParseCellReference(std::string_view text, CellPosition& position);
bool ParseRangeReference(std::string_view text, CellRange& range); // "A1:C3" or a single cell
int ParseColumnLetters(std::string_view letters);                  // 0 when not a column
std::string ColumnLetters(int column);
std::string CellReference(int row, int column);

// The text a number shows as: its shortest form, rounded to 15 significant digits as spreadsheets
// show numbers, in fixed notation for exponents -5 to 14 and as "1.5E+20" otherwise.
QString NumberText(double value);
// The exact shortest form for storing a number in a sheet ("0.1", "1e+20").
std::string NumberXml(double value);

// Escapes text for XML content (quotes stay as they are); characters XML cannot hold (control
// characters, CR, lone surrogates) use the workbook escape "_xHHHH_", and a literal "_xHHHH"
// is protected as "_x005F_xHHHH".
std::string EscapeCellText(const QString& text);
// Escapes UTF-8 for XML content or an attribute value.
void AppendEscapedXml(std::string& out, std::string_view utf8);
// Undoes the workbook escape "_xHHHH_" in place.
void UnescapeCellText(std::string& utf8);

} // namespace workbook::detail
