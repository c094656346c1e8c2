#pragma once

#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace workbook::detail {

// A growing array kept in fixed-size chunks: growth never copies what is there, so it never holds
// the old and the new copy at once.
template <typename T, unsigned kShift = 12> class ChunkedVector
{
public:
    static constexpr size_t kChunk = size_t(1) << kShift;
    void append(const T& value)
    {
        if ((m_size >> kShift) == m_chunks.size())
            m_chunks.emplace_back(new T[kChunk]);
        m_chunks[m_size >> kShift][m_size & (kChunk - 1)] = value;
        ++m_size;
    }
    T& operator[](size_t i) { return m_chunks[i >> kShift][i & (kChunk - 1)]; }
    const T& operator[](size_t i) const { return m_chunks[i >> kShift][i & (kChunk - 1)]; }
    T& back() { return (*this)[m_size - 1]; }
    const T& back() const { return (*this)[m_size - 1]; }
    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }

private:
    std::vector<std::unique_ptr<T[]>> m_chunks;
    size_t m_size = 0;
};

// Pooled UTF-8 strings addressed by index: four bytes per string besides its text, kept in chunks
// so the pool grows without copying.
class StringPool
{
public:
    uint32_t add(std::string_view text);
    std::string_view at(uint32_t index) const;
    size_t size() const { return m_ends.size(); }

private:
    static constexpr size_t kChunk = 64 * 1024;
    std::vector<std::string> m_chunks;
    std::vector<uint32_t> m_chunkFirst; // index of the first string of each chunk
    ChunkedVector<uint32_t> m_ends;     // end of each string in its chunk
};

enum class CellKind : uint8_t {
    Empty,
    Shared,  // index into the shared strings
    Number,  // index into the numbers
    Integer, // the value itself, a whole number from 0 to 2^32 - 1
    Bool,    // index 0 or 1
    Text,    // index into the text pool
    Plain,   // text pool; a table field that was not quoted (may turn into a number on save)
    Error,   // text pool
};

struct CellValue
{
    CellKind kind = CellKind::Empty;
    uint32_t index = 0;
};

// The cells of one sheet, kept compact: 8 bytes per cell with a value, 16 per row, and side tables
// for numbers and strings. Rows are added in ascending order, cells in ascending column order.
// Edits change a stored cell in place or go to a small map when the cell was not stored.
class CellStore
{
public:
    static constexpr size_t kMaxCells = 50'000'000;

    struct Row
    {
        uint32_t number : 21;
        uint32_t hasReference : 1;
        uint32_t edited : 1;
        uint32_t unused : 9;
        uint32_t firstCell;
        uint32_t xmlStart; // bytes of the <row> element in the sheet part (parts stay below 4 GiB)
        uint32_t xmlLength;
    };
    struct Cell
    {
        uint32_t column : 15;
        uint32_t kind : 4;
        uint32_t edited : 1;
        uint32_t unused : 12;
        uint32_t index;
        CellValue value() const { return {CellKind(kind), index}; }
    };

    // Appends a row; fails (returns false) when it does not come after the last one.
    bool addRow(int number, uint64_t xmlStart, bool hasReference);
    void setRowEnd(uint64_t xmlEnd);
    // Appends a cell to the last row; false when its column is not after the last cell's.
    bool addCell(int column, CellValue value);
    // A cell element was present (with a value or not): widens the used area.
    void notePresent(int row, int column);

    CellValue addNumber(double value);
    uint32_t addText(std::string_view utf8) { return m_texts.add(utf8); }

    CellValue value(int row, int column) const;
    double number(CellValue value) const
    {
        return value.kind == CellKind::Integer ? double(value.index) : m_numbers[value.index];
    }
    std::string_view text(uint32_t index) const { return m_texts.at(index); }

    void setValue(int row, int column, CellValue value);
    bool isEdited(int row, int column) const;

    int lastRow() const { return m_lastRow; }
    int lastColumn() const { return m_lastColumn; }

    size_t rowCount() const { return m_rows.size(); }
    const Row& row(size_t i) const { return m_rows[i]; }
    // Cells of row i are cell(rowBegin(i)) .. cell(rowEnd(i) - 1).
    size_t rowBegin(size_t i) const { return m_rows[i].firstCell; }
    size_t rowEnd(size_t i) const { return i + 1 < m_rows.size() ? m_rows[i + 1].firstCell : m_cells.size(); }
    const Cell& cell(size_t i) const { return m_cells[i]; }
    // Index of the row with this number, or -1.
    long rowIndex(int number) const;
    // Cells written where no cell with a value was stored, by key(row, column).
    const std::map<uint64_t, CellValue>& addedCells() const { return m_added; }
    bool edited() const { return m_edited; }

    static uint64_t key(int row, int column) { return (uint64_t(row) << 16) | uint64_t(column); }
    static int keyRow(uint64_t packed) { return int(packed >> 16); }
    static int keyColumn(uint64_t packed) { return int(packed & 0xFFFF); }

    // Calls f(row, column, value) for every cell with a value, written ones included, in row order
    // and column order within a row.
    template <typename F> void forEachCell(F f) const
    {
        auto added = m_added.begin();
        const auto flushAddedBefore = [&](uint64_t limit) {
            for (; added != m_added.end() && added->first < limit; ++added)
                f(keyRow(added->first), keyColumn(added->first), added->second);
        };
        for (size_t i = 0; i < m_rows.size(); ++i) {
            const int row = int(m_rows[i].number);
            for (size_t j = rowBegin(i); j < rowEnd(i); ++j) {
                flushAddedBefore(key(row, int(m_cells[j].column)));
                f(row, int(m_cells[j].column), m_cells[j].value());
            }
            flushAddedBefore(key(row + 1, 0));
        }
        flushAddedBefore(UINT64_MAX);
    }

private:
    long findCell(size_t rowIndex, int column) const;

    ChunkedVector<Row> m_rows;
    ChunkedVector<Cell> m_cells;
    ChunkedVector<double> m_numbers;
    StringPool m_texts;
    std::map<uint64_t, CellValue> m_added;
    int m_lastRow = 0;
    int m_lastColumn = 0;
    bool m_edited = false;
    mutable size_t m_lastRowHint = 0; // rows are mostly read in order
};

} // namespace workbook::detail
