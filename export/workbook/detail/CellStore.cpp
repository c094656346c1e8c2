/*
 * Holds a worksheet's cells compactly. Rows are kept in rising order, each row's cells lie
 * together in rising column order, and texts and numbers are pooled by index. Loading must add a
 * row before its cells. Edits overwrite a stored cell in place or, when there is no such cell, go
 * into a map keyed by row and column. The map keeps the sorted arrays intact, and reads look in
 * the map first.
 */
#include "export/workbook/detail/CellStore.h"

#include "export/workbook/Workbook.h"

#include <algorithm>

namespace detail {

// The returned id indexes m_ends: text i runs from the previous end to m_ends[i]. The size check
// keeps every end within 32 bits.
uint32_t StringPool::add(std::string_view text)
{
    if (m_bytes.size() + text.size() > UINT32_MAX)
        throw WorkbookError(QStringLiteral("The workbook holds more text than can be kept in memory."));
    m_bytes.append(text);
    m_ends.push_back(uint32_t(m_bytes.size()));
    return uint32_t(m_ends.size() - 1);
}

// Row numbers must rise strictly; a duplicate or earlier number returns false and leaves the store
// unchanged. The new row's cells begin at the current cell count.
bool CellStore::addRow(int number, uint64_t xmlStart, bool hasReference)
{
    if (!m_rows.empty() && uint32_t(number) <= m_rows.back().number)
        return false;
    m_rows.push_back({uint32_t(number), uint32_t(m_cells.size()), xmlStart, 0,
                      hasReference ? uint32_t(HasReference) : 0u});
    return true;
}

// Applies to the row added last; its length must fit in 32 bits.
void CellStore::setRowEnd(uint64_t xmlEnd)
{
    Row& row = m_rows.back();
    if (xmlEnd - row.xmlStart > UINT32_MAX)
        throw WorkbookError(QStringLiteral("A row of the worksheet is too large."));
    row.xmlLength = uint32_t(xmlEnd - row.xmlStart);
}

// Adds to the row added last, which must exist. Columns must rise within a row, while the
// firstCell test always lets a row's first cell in.
bool CellStore::addCell(int column, CellValue value)
{
    const Row& row = m_rows.back();
    if (m_cells.size() > row.firstCell && int(m_cells.back().column) >= column)
        return false;
    if (m_cells.size() >= kMaxCells)
        throw WorkbookError(QStringLiteral("The worksheet has more than %1 cells.").arg(kMaxCells));
    m_cells.push_back({uint32_t(column), uint32_t(value.kind), 0, 0, value.index});
    return true;
}

// The used area only grows; nothing ever shrinks it.
void CellStore::notePresent(int row, int column)
{
    m_lastRow = std::max(m_lastRow, row);
    m_lastColumn = std::max(m_lastColumn, column);
}

uint32_t CellStore::addNumber(double value)
{
    m_numbers.push_back(value);
    return uint32_t(m_numbers.size() - 1);
}

// A binary search that relies on the rising order addRow() keeps; -1 when the row was never
// loaded.
long CellStore::rowIndex(int number) const
{
    const auto it = std::lower_bound(m_rows.begin(), m_rows.end(), uint32_t(number),
                                     [](const Row& r, uint32_t n) { return r.number < n; });
    return it != m_rows.end() && it->number == uint32_t(number) ? long(it - m_rows.begin()) : -1;
}

// A row's cells end where the next row's begin, or at the end of the store for the last row.
const CellStore::Cell* CellStore::rowCells(size_t i, size_t& count) const
{
    const size_t first = m_rows[i].firstCell;
    const size_t end = i + 1 < m_rows.size() ? m_rows[i + 1].firstCell : m_cells.size();
    count = end - first;
    return m_cells.data() + first;
}

CellValue CellStore::value(int row, int column) const
{
    if (!m_added.empty()) {
        const auto it = m_added.find(key(row, column));
        if (it != m_added.end())
            return it->second;
    }
    const long r = rowIndex(row);
    if (r < 0)
        return {};
    size_t count = 0;
    const Cell* cells = rowCells(size_t(r), count);
    const Cell* end = cells + count;
    const Cell* it =
        std::lower_bound(cells, end, column, [](const Cell& c, int col) { return int(c.column) < col; });
    if (it == end || int(it->column) != column)
        return {};
    return {CellKind(it->kind), it->index};
}

// Marks the row edited even when the cell itself goes into the map.
void CellStore::setValue(int row, int column, CellValue value)
{
    m_edited = true;
    notePresent(row, column);
    const long r = rowIndex(row);
    if (r >= 0) {
        m_rows[size_t(r)].flags |= Edited;
        size_t count = 0;
        const Cell* cells = rowCells(size_t(r), count);
        const Cell* end = cells + count;
        const Cell* it =
            std::lower_bound(cells, end, column, [](const Cell& c, int col) { return int(c.column) < col; });
        if (it != end && int(it->column) == column) {
            Cell& cell = m_cells[size_t(it - m_cells.data())];
            cell.kind = uint32_t(value.kind);
            cell.index = value.index;
            cell.edited = 1;
            return;
        }
    }
    m_added[key(row, column)] = value;
}

} // namespace detail
