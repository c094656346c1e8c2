#pragma once

#include <string>
#include <string_view>

namespace workbook::detail {

// The formula as it reads in a cell 'rows' down and 'columns' right of where it was written:
// relative references move, "$" parts stay, texts, quoted sheet names and bracketed parts are
// left alone. A reference moved off the sheet becomes "#REF!", as in a spreadsheet.
std::string ShiftFormula(std::string_view formula, int rows, int columns);

} // namespace workbook::detail
