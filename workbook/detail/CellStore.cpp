/*
 * Builds and edits the compact cell store. Readers append rows and cells in strictly ascending
 * order, which lets lookups binary-search both the rows and the cells inside a row. An edit either
 * overwrites a stored cell in place, marking the cell and its row edited, or goes into the m_added
 * map keyed by row and column. Strings live in a StringPool of large chunks, and per-string end
 * offsets let at() slice out a string without storing its start.
 */
#include "workbook/detail/CellStore.h"

#include "workbook/WorkbookError.h"

#include <algorithm>
#include <cmath>

namespace workbook::detail {

uint32_t StringPool::add(std::string_view text)
{
    // Both the index and the length must fit in uint32_t.
    if (m_ends.size() >= UINT32_MAX || text.size() >= UINT32_MAX)
        throw WorkbookError(QStringLiteral("The workbook holds more text than can be kept in memory."));
    // A new chunk starts when the text would exceed the current capacity, so existing chunk text
    // is never copied; a text longer than 64 KiB gets a chunk of its own size.
    if (m_chunks.empty() || m_chunks.back().size() + text.size() > m_chunks.back().capacity()) {
        m_chunks.emplace_back();
        m_chunks.back().reserve(std::max(kChunk, text.size()));
        m_chunkFirst.push_back(uint32_t(m_ends.size()));
    }
    m_chunks.back().append(text);
    m_ends.append(uint32_t(m_chunks.back().size()));
    return uint32_t(m_ends.size() - 1);
}

std::string_view StringPool::at(uint32_t index) const
{
    // upper_bound finds the first chunk that starts after index, and the chunk before it holds the
    // string. With chunks starting at 0 and 500, index 499 maps to chunk 0 and index 500 to chunk
    // 1.
    const size_t chunk =
        size_t(std::upper_bound(m_chunkFirst.begin(), m_chunkFirst.end(), index) - m_chunkFirst.begin()) - 1;
    // The first string of a chunk starts at offset 0; any other string starts where the previous
    // one ended.
    const uint32_t start = index == m_chunkFirst[chunk] ? 0 : m_ends[index - 1];
    return std::string_view(m_chunks[chunk]).substr(start, m_ends[index] - start);
}

bool CellStore::addRow(int number, uint64_t xmlStart, bool hasReference)
{
    // A duplicate or lower row number fails, which keeps rowIndex's binary search valid.
    if (!m_rows.empty() && uint32_t(number) <= m_rows.back().number)
        return false;
    Row row{};
    row.number = uint32_t(number);
    row.hasReference = hasReference;
    row.firstCell = uint32_t(m_cells.size());
    row.xmlStart = uint32_t(xmlStart);
    m_rows.append(row);
    return true;
}

void CellStore::setRowEnd(uint64_t xmlEnd)
{
    // Precondition: addRow has succeeded at least once.
    Row& row = m_rows.back();
    row.xmlLength = uint32_t(xmlEnd - row.xmlStart);
}

bool CellStore::addCell(int column, CellValue value)
{
    // Only the last cell of the current row is compared; the first cell of a new row needs no
    // check, since firstCell marks where that row begins.
    if (m_cells.size() > m_rows.back().firstCell && int(m_cells.back().column) >= column)
        return false;
    if (m_cells.size() >= kMaxCells)
        throw WorkbookError(QStringLiteral("The worksheet has more than %1 cells.").arg(kMaxCells));
    m_cells.append({uint32_t(column), uint32_t(value.kind), 0, 0, value.index});
    return true;
}

void CellStore::notePresent(int row, int column)
{
    m_lastRow = std::max(m_lastRow, row);
    m_lastColumn = std::max(m_lastColumn, column);
}

CellValue CellStore::addNumber(double value)
{
    // Whole, non-negative values up to 2^32-1 need no table entry. signbit keeps -0.0 out, because
    // it passes value >= 0 and would read back as 0: 3.0 becomes Integer 3, while -0.0 or 2.5 are
    // appended to m_numbers.
    if (value >= 0 && value <= double(UINT32_MAX) && std::floor(value) == value && !std::signbit(value))
        return {CellKind::Integer, uint32_t(value)};
    m_numbers.append(value);
    return {CellKind::Number, uint32_t(m_numbers.size() - 1)};
}

long CellStore::rowIndex(int number) const
{
    const uint32_t n = uint32_t(number);
    // The hinted row and the one after it are tried first, so reading rows in order rarely needs
    // the search.
    for (size_t i = m_lastRowHint; i < m_rows.size() && i < m_lastRowHint + 2; ++i)
        if (m_rows[i].number == n)
            return long(m_lastRowHint = i);
    // Lower-bound search: lo ends at the first row whose number is at least n.
    size_t lo = 0, hi = m_rows.size();
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (m_rows[mid].number < n)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo == m_rows.size() || m_rows[lo].number != n)
        return -1;
    m_lastRowHint = lo;
    return long(lo);
}

long CellStore::findCell(size_t rowIndex, int column) const
{
    size_t lo = rowBegin(rowIndex), hi = rowEnd(rowIndex);
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (int(m_cells[mid].column) < column)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo < rowEnd(rowIndex) && int(m_cells[lo].column) == column ? long(lo) : -1;
}

CellValue CellStore::value(int row, int column) const
{
    // setValue puts a position in the map only when no stored cell exists there, so checking the
    // map first cannot hide a stored edit.
    if (!m_added.empty()) {
        const auto it = m_added.find(key(row, column));
        if (it != m_added.end())
            return it->second;
    }
    const long r = rowIndex(row);
    const long c = r < 0 ? -1 : findCell(size_t(r), column);
    return c < 0 ? CellValue{} : m_cells[size_t(c)].value();
}

bool CellStore::isEdited(int row, int column) const
{
    if (m_added.count(key(row, column)))
        return true;
    const long r = rowIndex(row);
    const long c = r < 0 ? -1 : findCell(size_t(r), column);
    return c >= 0 && m_cells[size_t(c)].edited;
}

void CellStore::setValue(int row, int column, CellValue value)
{
    m_edited = true;
    // Written cells widen lastRow and lastColumn just as cells present in the file do.
    notePresent(row, column);
    const long r = rowIndex(row);
    if (r >= 0) {
        // The row is marked edited even when the new cell itself goes to the map.
        m_rows[size_t(r)].edited = 1;
        const long c = findCell(size_t(r), column);
        if (c >= 0) {
            Cell& cell = m_cells[size_t(c)];
            cell.kind = uint32_t(value.kind);
            cell.index = value.index;
            cell.edited = 1;
            return;
        }
    }
    m_added[key(row, column)] = value;
}

} // namespace workbook::detail
