#pragma once

#include <QString>

#include <functional>
#include <xlsxwriter.h>

namespace workbook::detail {

// Writes a new .xlsx with libxlsxwriter under a temporary name beside 'path' and renames it into
// place, so an earlier file of that name is kept when anything fails. 'fill' adds the sheets;
// 'constantMemory' streams rows (they must then be written in order). Throws WorkbookError.
void WriteNewXlsx(const QString& path, bool constantMemory, const std::function<void(lxw_workbook*)>& fill);

// Throws WorkbookError naming the cell (counted from 1) when writing it failed.
void CheckCellWritten(lxw_error rc, int row, int column);

// A worksheet name from a file name: the characters a sheet name cannot hold removed, 31 at most.
QString SheetNameFor(const QString& fileName);

} // namespace workbook::detail
