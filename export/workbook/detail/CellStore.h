#pragma once

#include <QString>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace detail {

// Pooled UTF-8 strings addressed by index: a few bytes per string instead of an object each.
class StringPool
{
public:
    uint32_t add(std::string_view text);
    std::string_view at(uint32_t index) const
    {
        return std::string_view(m_bytes).substr(m_ends[index] - length(index), length(index));
    }
    size_t size() const { return m_ends.size(); }
    size_t byteSize() const { return m_bytes.size(); }

private:
    uint32_t length(uint32_t index) const { return m_ends[index] - (index ? m_ends[index - 1] : 0); }
    std::string m_bytes;
    std::vector<uint32_t> m_ends;
};

enum class CellKind : uint8_t {
    Empty,
    Shared, // index into the shared strings
    Number, // index into the numbers
    Bool,   // index 0 or 1
    Text,   // index into the text pool
    Plain,  // text pool; a table field that was not quoted (may turn into a number on save)
    Error,  // text pool
};

struct CellValue
{
    CellKind kind = CellKind::Empty;
    uint32_t index = 0;
};

// The cells of one sheet, kept compact: 8 bytes per cell with a value, 24 per row, and side tables
// for numbers and strings. Rows are added in ascending order, cells in ascending column order.
// Edits change a stored cell in place or go to a small map when the cell was not stored.
class CellStore
{
public:
    static constexpr size_t kMaxCells = 50'000'000;

    struct Row
    {
        uint32_t number;
        uint32_t firstCell;
        uint64_t xmlStart; // bytes of the <row> element in the sheet part
        uint32_t xmlLength;
        uint32_t flags;
    };
    enum RowFlag : uint32_t { HasReference = 1, Edited = 2 };
    struct Cell
    {
        uint32_t column : 15;
        uint32_t kind : 4;
        uint32_t edited : 1;
        uint32_t unused : 12;
        uint32_t index;
    };

    // Appends a row; fails (returns false) when it does not come after the last one.
    bool addRow(int number, uint64_t xmlStart, bool hasReference);
    void setRowEnd(uint64_t xmlEnd);
    // Appends a cell to the last row; false when its column is not after the last cell's.
    bool addCell(int column, CellValue value);
    // A cell element was present (with a value or not): widens the used area.
    void notePresent(int row, int column);

    uint32_t addNumber(double value);
    uint32_t addText(std::string_view utf8) { return m_texts.add(utf8); }

    CellValue value(int row, int column) const;
    double number(uint32_t index) const { return m_numbers[index]; }
    std::string_view text(uint32_t index) const { return m_texts.at(index); }

    void setValue(int row, int column, CellValue value);

    int lastRow() const { return m_lastRow; }
    int lastColumn() const { return m_lastColumn; }
    size_t cellCount() const { return m_cells.size(); }

    const std::vector<Row>& rows() const { return m_rows; }
    // Cells of rows()[i], and its index or -1 for a row number.
    const Cell* rowCells(size_t i, size_t& count) const;
    long rowIndex(int number) const;
    // Cells written where no cell with a value was stored, by (row << 16 | column).
    const std::map<uint64_t, CellValue>& addedCells() const { return m_added; }
    bool edited() const { return m_edited; }

    static uint64_t key(int row, int column) { return (uint64_t(row) << 16) | uint64_t(column); }

    // Calls f(row, column, value) for every cell with a value, written ones included, in row order
    // and column order within a row.
    template <typename F> void forEachCell(F f) const
    {
        auto added = m_added.begin();
        const auto flushAddedBefore = [&](uint64_t limit) {
            for (; added != m_added.end() && added->first < limit; ++added)
                f(int(added->first >> 16), int(added->first & 0xFFFF), added->second);
        };
        for (size_t i = 0; i < m_rows.size(); ++i) {
            const int row = int(m_rows[i].number);
            size_t count = 0;
            const Cell* cells = rowCells(i, count);
            for (size_t j = 0; j < count; ++j) {
                flushAddedBefore(key(row, int(cells[j].column)));
                if (CellKind(cells[j].kind) != CellKind::Empty)
                    f(row, int(cells[j].column), CellValue{CellKind(cells[j].kind), cells[j].index});
            }
            flushAddedBefore(key(row + 1, 0));
        }
        flushAddedBefore(UINT64_MAX);
    }

private:
    std::vector<Row> m_rows;
    std::vector<Cell> m_cells;
    std::vector<double> m_numbers;
    StringPool m_texts;
    std::map<uint64_t, CellValue> m_added;
    int m_lastRow = 0;
    int m_lastColumn = 0;
    bool m_edited = false;
};

} // namespace detail
