/*
 * Writes tables to new .xlsx workbooks through libxlsxwriter and sizes each column to its longest
 * text. SaveFormattedWorkbook takes plain strings, writes header rows bold with medium borders and
 * body cells with thin ones, and stores text that CsvNumber reads as a number in number cells.
 * SaveStyledWorkbook writes several sheets of typed cells with per-cell looks and frozen header
 * rows. Both check every sheet against Workbook's row and column limits before WriteNewXlsx is
 * called, and both pass each cell write's result to CheckCellWritten with 1-based coordinates.
 */
#include "workbook/FormattedWorkbook.h"

#include "workbook/Workbook.h"
#include "workbook/detail/CsvReader.h"
#include "workbook/detail/NewXlsx.h"

#include <algorithm>
#include <xlsxwriter.h>

namespace {

// Spreadsheets keep columns at most this wide.
constexpr double kMaxWidth = 255;

double textWidth(const QString& text)
{
    // Width is the character count of the longest line, and code points in the listed ranges count
    // as two. For example, "ab\nabcd" measures 4.
    double width = 0;
    double lineWidth = 0;
    for (const QChar c : text) {
        if (c == QLatin1Char('\n')) {
            width = std::max(width, lineWidth);
            lineWidth = 0;
            continue;
        }
        const char16_t u = c.unicode();
        const bool wide = (u >= 0x1100 && u <= 0x115F) || (u >= 0x2E80 && u <= 0xA4CF) ||
                          (u >= 0xAC00 && u <= 0xD7A3) || (u >= 0xF900 && u <= 0xFAFF) ||
                          (u >= 0xFE30 && u <= 0xFE4F) || (u >= 0xFF00 && u <= 0xFF60) ||
                          (u >= 0xFFE0 && u <= 0xFFE6);
        // A surrogate pair counts once: the high half adds 1 and the low half is skipped.
        if (!c.isLowSurrogate())
            lineWidth += wide ? 2 : 1;
    }
    // The last line has no newline after it, so it is compared here.
    return std::max(width, lineWidth);
}

} // namespace

double FittedColumnWidth(const QStringList& texts, int boldCount)
{
    double width = 0;
    for (qsizetype i = 0; i < texts.size(); ++i)
        width = std::max(width, textWidth(texts[i]) * (i < boldCount ? 1.1 : 1.0));
    return std::min(kMaxWidth, width + 1.5);
}

void SaveFormattedWorkbook(const QString& path, const QList<QStringList>& block, int headerRows)
{
    qsizetype columns = 0;
    for (const QStringList& row : block)
        columns = std::max(columns, row.size());
    // Checked before WriteNewXlsx is called, so an oversized table throws without any worksheet
    // being written.
    if (block.size() > Workbook::kMaxRow || columns > Workbook::kMaxColumn)
        throw WorkbookError(QStringLiteral("The table is too large for a worksheet."));
    workbook::detail::WriteNewXlsx(path, false, [&](lxw_workbook* book) {
        lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
        lxw_format* header = workbook_add_format(book);
        format_set_bold(header);
        format_set_border(header, LXW_BORDER_MEDIUM);
        lxw_format* body = workbook_add_format(book);
        format_set_border(body, LXW_BORDER_THIN);
        for (qsizetype r = 0; r < block.size(); ++r) {
            lxw_format* format = r < headerRows ? header : body;
            // Every row is padded to the widest row with blank cells, so the body border reaches
            // all columns.
            for (qsizetype c = 0; c < columns; ++c) {
                const QString text = c < block[r].size() ? block[r][c] : QString();
                double number = 0;
                const auto row = lxw_row_t(r);
                const auto col = lxw_col_t(c);
                lxw_error rc;
                // Empty text gives a blank cell that still carries the border format. Text that
                // CsvNumber accepts becomes a number cell, so "12.5" sorts and sums as a number.
                if (text.isEmpty())
                    rc = worksheet_write_blank(sheet, row, col, format);
                else if (workbook::detail::CsvNumber(text, number))
                    rc = worksheet_write_number(sheet, row, col, number, format);
                else
                    rc = worksheet_write_string(sheet, row, col, text.toUtf8().constData(), format);
                // Row and column are passed 1-based, as a spreadsheet numbers them.
                workbook::detail::CheckCellWritten(rc, int(r + 1), int(c + 1));
            }
        }
        // Widths are measured over all rows, padding included, with the first headerRows texts
        // treated as bold.
        for (qsizetype c = 0; c < columns; ++c) {
            QStringList texts;
            for (const QStringList& row : block)
                texts << (c < row.size() ? row[c] : QString());
            worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), FittedColumnWidth(texts, headerRows),
                                 nullptr);
        }
    });
}

void SaveStyledWorkbook(const QString& path, const QList<StyledSheet>& sheets)
{
    // Every sheet is checked before WriteNewXlsx is called, so one oversized sheet throws before
    // anything is written.
    for (const StyledSheet& s : sheets) {
        qsizetype columns = 0;
        for (const auto& row : s.rows)
            columns = std::max(columns, row.size());
        if (s.rows.size() > Workbook::kMaxRow || columns > Workbook::kMaxColumn)
            throw WorkbookError(QStringLiteral("The table is too large for a worksheet."));
    }
    workbook::detail::WriteNewXlsx(path, false, [&](lxw_workbook* book) {
        // The three formats are created once and shared by every sheet; cells with the plain look
        // get no format (nullptr).
        lxw_format* header = workbook_add_format(book);
        format_set_bold(header);
        format_set_bottom(header, LXW_BORDER_MEDIUM);
        lxw_format* best = workbook_add_format(book);
        format_set_bg_color(best, 0xC6EFCE);
        format_set_bold(best);
        lxw_format* apart = workbook_add_format(book);
        format_set_italic(apart);
        format_set_font_color(apart, 0x808080);
        for (const StyledSheet& s : sheets) {
            const QByteArray name = s.name.toUtf8();
            lxw_worksheet* sheet = workbook_add_worksheet(book, name.constData());
            // libxlsxwriter returns null when it refuses the name, for instance a duplicate or
            // invalid sheet name.
            if (!sheet)
                throw WorkbookError(QStringLiteral("The worksheet \"%1\" could not be added.").arg(s.name));
            // columns grows with the widest row, so width fitting also covers ragged sheets.
            qsizetype columns = 0;
            for (qsizetype r = 0; r < s.rows.size(); ++r) {
                const QList<StyledCell>& row = s.rows[r];
                columns = std::max(columns, row.size());
                for (qsizetype c = 0; c < row.size(); ++c) {
                    const StyledCell& cell = row[c];
                    // Header rows take the header format whatever a cell's look.
                    lxw_format* format = r < s.headerRows                       ? header
                                         : cell.look == StyledCell::Look::Best  ? best
                                         : cell.look == StyledCell::Look::Apart ? apart
                                                                                : nullptr;
                    lxw_error rc = LXW_NO_ERROR;
                    switch (cell.kind) {
                    case StyledCell::Kind::Empty:
                        // An empty cell without a format is not written at all; with a format, a
                        // blank cell keeps the style.
                        if (format)
                            rc = worksheet_write_blank(sheet, lxw_row_t(r), lxw_col_t(c), format);
                        break;
                    case StyledCell::Kind::Number:
                        rc = worksheet_write_number(sheet, lxw_row_t(r), lxw_col_t(c), cell.number, format);
                        break;
                    case StyledCell::Kind::Text:
                        rc = worksheet_write_string(sheet, lxw_row_t(r), lxw_col_t(c),
                                                    cell.text.toUtf8().constData(), format);
                        break;
                    }
                    workbook::detail::CheckCellWritten(rc, int(r + 1), int(c + 1));
                }
            }
            // Freezing at headerRows keeps the header rows in view while scrolling; a sheet
            // without headers is not frozen.
            if (s.headerRows > 0)
                worksheet_freeze_panes(sheet, lxw_row_t(s.headerRows), 0);
            for (qsizetype c = 0; c < columns; ++c) {
                QStringList texts;
                for (const auto& row : s.rows) {
                    // Missing cells of short rows count as a default StyledCell. Numbers are
                    // measured as their 15-digit 'g' text, so 12.5 counts 4 characters.
                    const StyledCell cell = c < row.size() ? row[c] : StyledCell();
                    texts << (cell.kind == StyledCell::Kind::Number ? QString::number(cell.number, 'g', 15)
                                                                    : cell.text);
                }
                worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c),
                                     FittedColumnWidth(texts, s.headerRows), nullptr);
            }
        }
    });
}
