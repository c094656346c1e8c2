/*
 * Turns a stored cell value into the text that Workbook::cellText returns, chosen by its kind:
 * numbers go through NumberText, booleans by their index, and strings come from the shared table
 * or the text pool.
 */
#include "workbook/detail/BookData.h"

#include "workbook/detail/CellText.h"

namespace workbook::detail {

QString BookData::text(CellValue value) const
{
    std::string_view utf8;
    switch (value.kind) {
    case CellKind::Empty:
        return {};
    case CellKind::Number:
    case CellKind::Integer:
        return NumberText(cells.number(value));
    case CellKind::Bool:
        return value.index ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    // The base class's sharedString returns an empty view, so a book that does not override it
    // shows shared cells as empty.
    case CellKind::Shared:
        utf8 = sharedString(value.index);
        break;
    case CellKind::Text:
    case CellKind::Plain:
    case CellKind::Error:
        utf8 = cells.text(value.index);
        break;
    }
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

} // namespace workbook::detail
