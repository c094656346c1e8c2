/*
 * Opens a text table as a book and saves it as a new workbook. The constructor reads the whole
 * file, with a size limit, and hands the bytes to ReadCsv, which fills the inherited cell store
 * 'cells'. saveCopyAs then writes those cells into a single-sheet .xlsx through WriteNewXlsx with
 * streaming turned on. Unquoted fields that read as numbers become number cells, except in the
 * column headed "reference". OpenCsvBook is the only way to construct one.
 */
#include "workbook/WorkbookError.h"
#include "workbook/detail/BookData.h"
#include "workbook/detail/CsvReader.h"
#include "workbook/detail/NewXlsx.h"

#include <QFile>
#include <QFileInfo>

#include <xlsxwriter.h>

namespace workbook::detail {

namespace {

// Tables larger than this are not read into memory.
constexpr qint64 kMaxTableBytes = qint64(256) << 20;

class CsvBook final : public BookData
{
public:
    explicit CsvBook(const QString& path)
    {
        QFile file(path);
        const QString shown = QFileInfo(path).fileName();
        if (!file.open(QIODevice::ReadOnly))
            throw WorkbookError(
                QStringLiteral("The file %1 cannot be read (%2).").arg(shown, file.errorString()));
        // The size is checked before readAll, so an oversized file is refused without reading it;
        // 256 << 20 bytes is shown as 256 MiB.
        if (file.size() > kMaxTableBytes)
            throw WorkbookError(
                QStringLiteral("The table %1 is larger than %2 MiB.").arg(shown).arg(kMaxTableBytes >> 20));
        const QByteArray bytes = file.readAll();
        // readAll does not report a failure by itself, so the device's error state is checked
        // after it.
        if (file.error() != QFileDevice::NoError)
            throw WorkbookError(
                QStringLiteral("The file %1 cannot be read (%2).").arg(shown, file.errorString()));
        ReadCsv(bytes, cells);
    }

    void saveCopyAs(const QString& path) override
    {
        // The part numbers stay texts even where they look like numbers.
        int referenceColumn = 0;
        // The header is row 1. If several columns are headed "reference", the last one wins. 0
        // means none, and no cell has column 0.
        for (int c = 1; c <= cells.lastColumn(); ++c)
            if (text(cells.value(1, c)) == QLatin1String("reference"))
                referenceColumn = c;
        WriteNewXlsx(path, true, [&](lxw_workbook* book) {
            const QByteArray sheetName = SheetNameFor(sourcePath).toUtf8();
            lxw_worksheet* sheet = workbook_add_worksheet(book, sheetName.constData());
            cells.forEachCell([&](int row, int column, CellValue value) {
                writeCell(sheet, row, column, value, column == referenceColumn);
            });
        });
    }

private:
    void writeCell(lxw_worksheet* sheet, int row, int column, CellValue value, bool isReference)
    {
        lxw_error rc;
        double number = 0;
        const QString content = text(value);
        // Stored numbers keep their value. An unquoted field that CsvNumber accepts (for example
        // "3,5" becomes 3.5) is written as a number unless it lies in the reference column.
        // Anything else, every quoted field included, is written as text. Rows and columns count
        // from 1 here and from 0 in libxlsxwriter.
        if (value.kind == CellKind::Number || value.kind == CellKind::Integer)
            rc = worksheet_write_number(sheet, lxw_row_t(row - 1), lxw_col_t(column - 1), cells.number(value),
                                        nullptr);
        else if (value.kind == CellKind::Plain && !isReference && CsvNumber(content, number))
            rc = worksheet_write_number(sheet, lxw_row_t(row - 1), lxw_col_t(column - 1), number, nullptr);
        else
            rc = worksheet_write_string(sheet, lxw_row_t(row - 1), lxw_col_t(column - 1),
                                        content.toUtf8().constData(), nullptr);
        // Every write is checked, so a failed cell throws with its position counted from 1.
        CheckCellWritten(rc, row, column);
    }
};

} // namespace

std::unique_ptr<BookData> OpenCsvBook(const QString& path)
{
    return std::make_unique<CsvBook>(path);
}

} // namespace workbook::detail
