#pragma once

#include "workbook/detail/ByteSource.h"
#include "workbook/detail/CellStore.h"
#include "workbook/detail/CellText.h"

#include <QString>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace workbook::detail {

// The master of a shared formula: the cell holding its text, and the range it may cover.
struct SharedFormula
{
    CellPosition master;
    CellRange range;
    std::string text; // as XML reads it (references replaced)
};

// What saving needs to know about a worksheet part to splice edits into its original bytes.
struct SheetLayout
{
    std::string prefix; // namespace prefix of the elements with its colon ("x:"), mostly empty
    bool hasDimension = false;
    uint64_t dimensionStart = 0;
    uint64_t dimensionEnd = 0;
    CellRange dimension;
    bool dimensionValid = false;

    uint64_t sheetDataStart = 0;
    uint64_t sheetDataCloseStart = 0; // where </sheetData> begins; new rows at the end go here
    uint64_t sheetDataEnd = 0;
    bool sheetDataSelfClosing = false;
    bool hasSheetData = false;

    struct ColumnStyle
    {
        int first;
        int last;
        std::string style;
    };
    std::vector<ColumnStyle> columnStyles;
    std::vector<CellRange> arrayRanges; // array and data-table formulas spanning several cells
    std::map<uint32_t, SharedFormula> sharedFormulas;
    std::map<uint64_t, uint32_t> sharedMasters; // CellStore::key of a master -> its si
    uint64_t partBytes = 0;
};

// Reads a worksheet part into the cell store. 'sharedCount' is the number of shared strings, to
// refuse references past them. Throws WorkbookError for malformed XML, rows or cells out of order
// and references outside the sheet's bounds.
void ReadSheet(ByteSource& source, const QString& partName, size_t sharedCount, CellStore& cells,
               SheetLayout& layout);

// Reads a shared string table: rich text runs joined, phonetic runs left out, "_xHHHH_" undone.
void ReadSharedStrings(ByteSource& source, const QString& partName, StringPool& strings);

} // namespace workbook::detail
