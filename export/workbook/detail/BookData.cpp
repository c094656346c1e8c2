/*
 * Reads a stored cell value as text, and refuses a save whose target is the source workbook
 * itself.
 */
#include "export/workbook/detail/BookData.h"

#include "export/workbook/Workbook.h"
#include "export/workbook/detail/CellText.h"

#include <QFileInfo>

namespace detail {

QString BookData::text(CellValue value) const
{
    std::string_view utf8;
    switch (value.kind) {
    case CellKind::Empty:
        return {};
    case CellKind::Number:
    case CellKind::Integer:
        return numberText(cells.number(value));
    case CellKind::Bool:
        // A Bool keeps its value in index: 0 is FALSE, anything else TRUE.
        return value.index ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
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

// Canonical paths match one file reached through different spellings or links. A target that does
// not exist yet has an empty canonical path and always passes.
void refuseSourceAsTarget(const QString& source, const QString& target)
{
    const QString a = QFileInfo(source).canonicalFilePath();
    const QString b = QFileInfo(target).canonicalFilePath();
    if (!b.isEmpty() && a == b)
        throw WorkbookError(QStringLiteral("The copy of %1 cannot be saved over the workbook itself.")
                                .arg(QFileInfo(source).fileName()));
}

} // namespace detail
