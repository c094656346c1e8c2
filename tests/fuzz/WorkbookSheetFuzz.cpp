// libFuzzer target for the worksheet reader and the splicing writer. Besides not crashing or
// hanging: a sheet that reads must, after edits, be written into a part that reads again with the
// edits in place and every other cell as it was.
#include "tests/workbook/InflatedPart.h"
#include "workbook/Workbook.h"
#include "workbook/detail/SheetReader.h"
#include "workbook/detail/SheetWriter.h"

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace workbook::detail;

namespace {

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "sheet fuzz: %s\n", what);
        std::abort();
    }
}

std::string dump(const CellStore& cells)
{
    std::string out;
    cells.forEachCell([&](int row, int column, CellValue v) {
        out += CellReference(row, column) + ':' + std::to_string(int(v.kind)) + ':';
        if (v.kind == CellKind::Number || v.kind == CellKind::Integer)
            out += NumberXml(cells.number(v));
        else if (v.kind == CellKind::Text || v.kind == CellKind::Error)
            out += cells.text(v.index);
        else
            out += std::to_string(v.index);
        out += '\n';
    });
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    constexpr size_t kShared = 4;
    CellStore cells;
    SheetLayout layout;
    try {
        MemorySource source(bytes);
        ReadSheet(source, QStringLiteral("fuzz"), kShared, cells, layout);
    } catch (const WorkbookError&) {
        return 0;
    }
    // The run's edits: a header right of the last column, numbers and a text in column E.
    const int header = std::min(cells.lastColumn() + 1, Workbook::kMaxColumn);
    cells.setValue(1, header, {CellKind::Text, cells.addText("price")});
    cells.setValue(2, 5, cells.addNumber(12.5));
    cells.setValue(std::max(cells.lastRow(), 3), 5, {CellKind::Text, cells.addText(" a&b<c> _x0041_ ")});
    // A stored cell and a new one in the same row.
    if (cells.rowCount() > 0 && cells.rowEnd(0) > cells.rowBegin(0)) {
        const int row = int(cells.row(0).number);
        cells.setValue(row, int(cells.cell(cells.rowBegin(0)).column), cells.addNumber(-1.5));
        cells.setValue(row, header, cells.addNumber(7));
    }
    const std::string before = dump(cells);

    MemorySource original(bytes);
    const DeflatedPart written = WriteEditedSheet(original, QStringLiteral("fuzz"), cells, layout);
    const std::optional<std::string> inflated = workbooktest::InflatedPart(written);
    check(inflated.has_value(), "the written part inflates to its size and checksum");
    const std::string& again = *inflated;
    CellStore reread;
    SheetLayout relayout;
    try {
        MemorySource source(again);
        ReadSheet(source, QStringLiteral("fuzz again"), kShared, reread, relayout);
    } catch (const WorkbookError& e) {
        std::fprintf(stderr, "%s\n%s\n", e.what(), again.c_str());
        check(false, "the written sheet reads again");
    }
    if (dump(reread) != before) {
        std::fprintf(stderr, "before:\n%s\nafter:\n%s\nwritten:\n%s\n", before.c_str(), dump(reread).c_str(),
                     again.c_str());
        check(false, "the cells read back as they were written");
    }
    check(reread.lastRow() == cells.lastRow() && reread.lastColumn() == cells.lastColumn(), "same last cell");
    return 0;
}
