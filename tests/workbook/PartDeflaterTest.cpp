/*
 * Checks PartDeflater: text goes in through write calls, and finish returns a DeflatedPart holding
 * the size, the CRC-32, the compressed size and a file. InflatedPart reads that file back for
 * comparison.
 */
#include "tests/fixtures/QtPrinters.h"

#include "tests/workbook/InflatedPart.h"
#include "workbook/Workbook.h"
#include "workbook/detail/PartDeflater.h"

#include <gtest/gtest.h>

#include <zlib.h>

using workbook::detail::DeflatedPart;
using workbook::detail::PartDeflater;

namespace {

TEST(PartDeflater, WhatIsWrittenInAnyPiecesInflatesBackWithItsChecksum)
{
    std::string text;
    for (int i = 0; i < 200000; ++i)
        text +=
            "<row r=\"" + std::to_string(i) + "\"><c><v>" + std::to_string(i * 7 % 1013) + "</v></c></row>";
    // The pieces range from a single write of everything down to one byte, plus 262144 and one
    // more than that, so writes that end on or straddle that size are covered.
    for (const size_t piece : {size_t(1) << 30, size_t(1), size_t(100), size_t(262144), size_t(262145)}) {
        SCOPED_TRACE(piece);
        PartDeflater deflater;
        const std::string_view all(text);
        for (size_t at = 0; at < all.size(); at += piece)
            deflater.write(all.substr(at, piece));
        const DeflatedPart part = deflater.finish();
        EXPECT_EQ(part.size, text.size());
        EXPECT_EQ(part.crc, uint32_t(crc32_z(0, reinterpret_cast<const Bytef*>(text.data()), text.size())));
        // The rows repeat heavily, so a quarter of the size is a loose bound.
        EXPECT_LT(part.compressedSize, text.size() / 4);
        EXPECT_TRUE(workbooktest::InflatedPart(part) == text);
    }
    PartDeflater empty;
    const DeflatedPart nothing = empty.finish();
    EXPECT_EQ(nothing.size, 0u);
    EXPECT_EQ(workbooktest::InflatedPart(nothing), std::string());
}

// Each deflater is destroyed without finish after writing from 0 to 1.9 million bytes; the test
// passes when every destruction returns instead of hanging.
TEST(PartDeflater, AnAbandonedPartEndsItsThread)
{
    for (int i = 0; i < 20; ++i) {
        PartDeflater deflater;
        deflater.write(std::string(size_t(i) * 100000, 'x'));
    }
    SUCCEED();
}

} // namespace
