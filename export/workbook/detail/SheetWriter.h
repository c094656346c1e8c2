#pragma once

#include "export/workbook/detail/ByteSource.h"
#include "export/workbook/detail/CellStore.h"
#include "export/workbook/detail/SheetReader.h"

#include <QString>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace detail {

// A part compressed with raw deflate, ready to be stored in a zip as it is. The compressed bytes
// wait in an anonymous temporary file, so a large sheet costs no memory while the copy is written.
struct DeflatedPart
{
    struct Closer
    {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, Closer> file;
    uint64_t compressedSize = 0;
    uint64_t size = 0;
    uint32_t crc = 0;
};

// Streams the original worksheet part from 'original' and deflates it with the edits of 'cells'
// spliced in: rows without edits are copied byte for byte; an edited row keeps every cell it does
// not change; new rows go in order; written cells keep their style (or take the row's or
// column's); a dependent of a shared formula whose master was overwritten gets its own formula;
// the dimension grows to cover new cells. Throws WorkbookError when the part no longer reads
// as it did when it was opened.
DeflatedPart writeEditedSheet(ByteSource& original, const QString& partName, const CellStore& cells,
                              const SheetLayout& layout);

} // namespace detail
