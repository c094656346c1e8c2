#pragma once

#include "workbook/detail/CellStore.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace workbook::detail {

// The inside of a Workbook: its cells, and how it reads strings and saves itself.
class BookData
{
public:
    virtual ~BookData() = default;

    virtual QString text(CellValue value) const;
    // A cell a spreadsheet would refuse to change alone (part of an array formula).
    virtual bool isLocked(int row, int column) const
    {
        (void)row;
        (void)column;
        return false;
    }
    // 'path' is absolute and not the source file.
    virtual void saveCopyAs(const QString& path) = 0;

    CellStore cells;
    QString sourcePath;
    // A converted copy of the source (.xls, .ods); removed with the book.
    std::unique_ptr<QTemporaryDir> conversion;

protected:
    virtual std::string_view sharedString(uint32_t index) const
    {
        (void)index;
        return {};
    }
};

// Book over an .xlsx/.xlsm package. Throws WorkbookError (see Workbook.h).
std::unique_ptr<BookData> OpenPackageBook(const QString& path, const QString& shownName);
// Book over a text table.
std::unique_ptr<BookData> OpenCsvBook(const QString& path);

} // namespace workbook::detail
