#pragma once

#include "workbook/detail/ByteSource.h"
#include "workbook/detail/CellStore.h"
#include "workbook/detail/PartDeflater.h"
#include "workbook/detail/SheetReader.h"

#include <QString>

#include <cstdint>
#include <string>

namespace workbook::detail {

// Streams the original worksheet part from 'original' and deflates it with the edits of 'cells'
// spliced in: rows without edits are copied byte for byte; an edited row keeps every cell it does
// not change; new rows go in order; written cells keep their style (or take the row's or
// column's); a dependent of a shared formula whose master was overwritten gets its own formula;
// the dimension grows to cover new cells. Throws WorkbookError when the part no longer reads
// as it did when it was opened.
DeflatedPart WriteEditedSheet(ByteSource& original, const QString& partName, const CellStore& cells,
                              const SheetLayout& layout);

} // namespace workbook::detail
