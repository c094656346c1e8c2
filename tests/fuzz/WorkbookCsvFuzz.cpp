// libFuzzer target for the text table reader: it must not crash or hang, must stay within the
// sheet's bounds, and must read every field it keeps as non-empty text.
#include "workbook/Workbook.h"
#include "workbook/detail/CsvReader.h"

#include <QByteArray>

#include <cstdio>
#include <cstdlib>

using namespace workbook::detail;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CellStore cells;
    try {
        ReadCsv(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), cells);
    } catch (const WorkbookError&) {
        return 0;
    }
    bool ok = cells.lastRow() <= Workbook::kMaxRow && cells.lastColumn() <= Workbook::kMaxColumn;
    cells.forEachCell([&](int row, int column, CellValue v) {
        ok = ok && row <= cells.lastRow() && column <= cells.lastColumn() && !cells.text(v.index).empty();
        double number = 0;
        const std::string_view text = cells.text(v.index);
        CsvNumber(QString::fromUtf8(text.data(), qsizetype(text.size())), number);
    });
    if (!ok) {
        std::fprintf(stderr, "csv fuzz: a cell outside the table or an empty cell kept\n");
        std::abort();
    }
    return 0;
}
