#pragma once
// Reads a deflated part back, for the tests and the fuzz target of the sheet writer.

#include "workbook/detail/PartDeflater.h"

#include <optional>
#include <string>
#include <zlib.h>

namespace workbooktest {

// The part's bytes, or nothing when they do not inflate to its size and checksum.
inline std::optional<std::string> InflatedPart(const workbook::detail::DeflatedPart& part)
{
    std::string compressed(part.compressedSize, '\0');
    std::rewind(part.file.get());
    if (std::fread(compressed.data(), 1, compressed.size(), part.file.get()) != compressed.size())
        return std::nullopt;
    std::string out(part.size, '\0');
    z_stream z{};
    inflateInit2(&z, -15);
    z.next_in = reinterpret_cast<Bytef*>(compressed.data());
    z.avail_in = uInt(compressed.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    const int rc = inflate(&z, Z_FINISH);
    inflateEnd(&z);
    if (rc != Z_STREAM_END || z.total_out != part.size ||
        crc32_z(0, reinterpret_cast<const Bytef*>(out.data()), out.size()) != part.crc)
        return std::nullopt;
    return out;
}

} // namespace workbooktest
