/*
 * Moves the cell references in a formula for a copy placed elsewhere, scanning the text once from
 * left to right. Quoted texts, quoted sheet names and bracketed parts are copied unchanged. Every
 * other run of word characters is tried as a single cell and then as one end of a whole-column or
 * whole-row range. Each coordinate is parsed into a Part (a value plus a "$" flag), moved by shift
 * unless absolute, and written back through columnText and rowText.
 */
#include "workbook/detail/Formula.h"

#include "workbook/WorkbookError.h"
#include "workbook/detail/CellText.h"

namespace workbook::detail {

namespace {

bool isWordChar(char c)
{
    // '.', '$', '\\' and every non-ASCII byte count as word characters, so a name such as "my.A1"
    // stays one word and is not read as the reference A1.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '.' || c == '$' || c == '\\' || static_cast<unsigned char>(c) >= 0x80;
}

// One coordinate, counted from 1, and whether a "$" fixes it.
struct Part
{
    bool absolute = false;
    int value = 0;
};

// "$AB" or "AB": a column alone.
bool parseColumn(std::string_view word, Part& part)
{
    part.absolute = !word.empty() && word[0] == '$';
    part.value = ParseColumnLetters(word.substr(part.absolute ? 1 : 0));
    return part.value > 0;
}

// "$12" or "12": a row alone.
bool parseRow(std::string_view word, Part& part)
{
    part.absolute = !word.empty() && word[0] == '$';
    const std::string_view digits = word.substr(part.absolute ? 1 : 0);
    // With at most seven digits the running value stays far inside int before it is range-checked.
    if (digits.empty() || digits.size() > 7)
        return false;
    part.value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return false;
        part.value = part.value * 10 + (c - '0');
    }
    return part.value >= 1 && part.value <= WorkbookLimits::kMaxRow;
}

bool parseCell(std::string_view word, Part& column, Part& row)
{
    // Splits off the trailing digits, together with a "$" just before them, as the row. For
    // "$B$12", i goes from 5 to 3 and then to 2, giving column "$B" and row "$12". A word made
    // only of digits (i == 0) or only of letters (i == size) is not a cell.
    size_t i = word.size();
    while (i > 0 && word[i - 1] >= '0' && word[i - 1] <= '9')
        --i;
    if (i > 0 && word[i - 1] == '$')
        --i;
    return i > 0 && i < word.size() && parseColumn(word.substr(0, i), column) &&
           parseRow(word.substr(i), row);
}

bool shift(Part& part, int by, int max)
{
    // An absolute part keeps its value. Either way the result must lie in 1..max, so A1 moved up
    // by one row gets row 0 and fails.
    if (!part.absolute)
        part.value += by;
    return part.value >= 1 && part.value <= max;
}

std::string columnText(const Part& p)
{
    return (p.absolute ? "$" : "") + ColumnLetters(p.value);
}

std::string rowText(const Part& p)
{
    return (p.absolute ? "$" : "") + std::to_string(p.value);
}

} // namespace

std::string ShiftFormula(std::string_view f, int rows, int columns)
{
    std::string out;
    out.reserve(f.size() + 8);
    size_t i = 0;
    while (i < f.size()) {
        const char c = f[i];
        // The quote kind found here is the only one that closes the run; a doubled quote stays
        // inside it.
        if (c == '"' || c == '\'') {
            // A text or a quoted sheet name; a doubled quote stays inside.
            size_t j = i + 1;
            while (j < f.size()) {
                if (f[j] == c && j + 1 < f.size() && f[j + 1] == c)
                    j += 2;
                else if (f[j] == c)
                    break;
                else
                    ++j;
            }
            // Steps past the closing quote. An unclosed run has j == size and is copied to the
            // end.
            j = std::min(j + 1, f.size());
            out.append(f.substr(i, j - i));
            i = j;
            continue;
        }
        if (c == '[') {
            // Structured references and external workbook numbers hold no cell references.
            int depth = 0;
            size_t j = i;
            for (; j < f.size(); ++j) {
                if (f[j] == '[')
                    ++depth;
                else if (f[j] == ']' && --depth == 0)
                    break;
            }
            j = std::min(j + 1, f.size());
            out.append(f.substr(i, j - i));
            i = j;
            continue;
        }
        // A character that cannot start a reference is copied alone. A digit right after a copied
        // '.' belongs to a number such as .5 and does not start a word.
        if (!isWordChar(c) || c == '.' || c == '\\' || (c >= '0' && c <= '9' && i > 0 && f[i - 1] == '.')) {
            out += c;
            ++i;
            continue;
        }
        size_t j = i;
        while (j < f.size() && isWordChar(f[j]))
            ++j;
        const std::string_view word = f.substr(i, j - i);
        const char after = j < f.size() ? f[j] : '\0';
        Part column, row, column2, row2;
        // A word just before '(' or '!' is kept even when it looks like a cell, such as LOG10(.
        // Since '!' is then copied alone, the reference after a sheet name is handled as its own
        // word on the next pass.
        if (after == '(' || after == '!') {
            out.append(word); // a function or a sheet name
        } else if (parseCell(word, column, row)) {
            // Example: with rows = 1 and columns = 2, B2 becomes D3 and $B2 becomes $B3. With rows
            // = -1, A1 becomes "#REF!".
            if (shift(column, columns, WorkbookLimits::kMaxColumn) &&
                shift(row, rows, WorkbookLimits::kMaxRow))
                out += columnText(column) + rowText(row);
            else
                out += "#REF!";
        } else if (after == ':' && (parseColumn(word, column) || parseRow(word, row))) {
            // A whole-column ("A:C") or whole-row ("1:3") range: both ends are moved here.
            size_t k = j + 1;
            while (k < f.size() && isWordChar(f[k]))
                ++k;
            const std::string_view second = f.substr(j + 1, k - j - 1);
            // Because of the short-circuit, column.value is nonzero only when the first end parsed
            // as a column. The second end must be of the same kind. Otherwise, as in "A:3", only
            // the first word is copied, and ':' and "3" are handled later. A1:B2 never gets here,
            // because each end parses as a cell first.
            if (column.value && parseColumn(second, column2)) {
                if (shift(column, columns, WorkbookLimits::kMaxColumn) &&
                    shift(column2, columns, WorkbookLimits::kMaxColumn))
                    out += columnText(column) + ':' + columnText(column2);
                else
                    out += "#REF!";
                // The second end has already been written here, so the scan resumes after it.
                j = k;
            } else if (!column.value && parseRow(second, row2)) {
                if (shift(row, rows, WorkbookLimits::kMaxRow) && shift(row2, rows, WorkbookLimits::kMaxRow))
                    out += rowText(row) + ':' + rowText(row2);
                else
                    out += "#REF!";
                j = k;
            } else {
                out.append(word);
            }
        } else {
            out.append(word);
        }
        // Resumes after the word, and after the second range end when one was consumed.
        i = j;
    }
    return out;
}

} // namespace workbook::detail
