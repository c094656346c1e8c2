/*
 * Checks how ReadPrice cuts a price out of a page: it finds the start line, looks for an optional
 * next start line after it, then takes the text between the prefix and suffix split from the price
 * pattern. MakePriceMarkers builds those markers by filling brand and part-code placeholders. The
 * shared page table runs in both cleanup modes, and a hand table pins every offset a reading
 * reports.
 */
#include "harvest/PriceReading.h"
#include "tests/fixtures/QtPrinters.h"
#include "tests/harvest/PageCases.h"

#include <gtest/gtest.h>

using pagecases::kPageCases;
using pagecases::PageCase;

namespace {

// Every case gets the same brand and part code and an empty strip set, so placeholders in a case's
// lines fill alike across the table.
PriceMarkers Markers(const PageCase& c)
{
    return MakePriceMarkers(QString::fromUtf16(c.startLine), QString::fromUtf16(c.nextStartLine),
                            QString::fromUtf16(c.price), QStringLiteral("BOSCH"), QStringLiteral("0 986"),
                            QString());
}

} // namespace

// The one table both workers' tests run too: here without a transport, in both modes.
TEST(ReadPrice, ReadsEachPageInBothModes)
{
    for (const PageCase& c : kPageCases) {
        const QString page = QString::fromUtf16(c.page);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadPrice(page, Markers(c), PriceTextCleanup::Trimmed).value, c.trimmed);
        EXPECT_EQ(ReadPrice(page, Markers(c), PriceTextCleanup::AsCut).value, c.asCut);
    }
}

// In the first case S sits at 8. nextAt 2 counts from S to N, priceAt 1 counts from N to the <b>
// after it, and cutAt 11 is that <b>'s page offset, while prefixAt 0 is the first <b> anywhere,
// before S. When there is no next start line, or it is not found, the prefix is sought from S.
// found needs only the start line and some prefix, so it holds even when no price follows.
TEST(ReadPrice, TellsWhereEachCutWasMade)
{
    struct Case
    {
        const char* name;
        const char16_t* page;
        const char16_t* nextStartLine;
        bool found;
        qsizetype startAt, prefixAt;
        bool nextLooked;
        qsizetype nextAt, priceAt, cutAt;
        const char16_t* asCut;
        const char16_t* trimmed;
    };
    // Start line "S", next start line as given, price pattern "<b>{_price_}</b>".
    const Case cases[] = {
        {"one cut each", u"<b>1</b>S-N<b> 2\u00A0</b>", u"N", true, 8, 0, true, 2, 1, 11, u" 2\u00A0", u"2"},
        {"next start line not found", u"S<b>3</b>", u"N", true, 0, 1, true, -1, 1, 1, u"3", u"3"},
        {"no next start line", u"xS<b>3</b>", u"", true, 1, 2, false, -1, 1, 2, u"3", u"3"},
        {"prefix only before the start line", u"<b>1</b>S", u"", true, 8, 0, false, -1, -1, 8, u"", u""},
        {"prefix only before the next start line", u"S<b>1</b>N", u"N", true, 0, 1, true, 9, -1, 9, u"", u""},
        {"no start line", u"<b>1</b>", u"", false, -1, 0, false, -1, -1, 0, u"", u""},
        {"no prefix", u"S", u"", false, 0, -1, false, -1, -1, 0, u"", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PriceMarkers markers{QStringLiteral("S"), QString::fromUtf16(c.nextStartLine),
                                   QStringLiteral("<b>"), QStringLiteral("</b>")};
        const QString page = QString::fromUtf16(c.page);
        const PriceReading asCut = ReadPrice(page, markers, PriceTextCleanup::AsCut);
        EXPECT_EQ(asCut.found, c.found);
        EXPECT_EQ(asCut.startAt, c.startAt);
        EXPECT_EQ(asCut.prefixAt, c.prefixAt);
        EXPECT_EQ(asCut.nextLooked, c.nextLooked);
        EXPECT_EQ(asCut.nextAt, c.nextAt);
        EXPECT_EQ(asCut.priceAt, c.priceAt);
        EXPECT_EQ(asCut.cutAt, c.cutAt);
        EXPECT_EQ(asCut.priceText, QString::fromUtf16(c.asCut));
        const PriceReading trimmed = ReadPrice(page, markers, PriceTextCleanup::Trimmed);
        EXPECT_EQ(trimmed.priceText, QString::fromUtf16(c.trimmed));
        // Trimming changes only priceText; cutText keeps the raw cut, its non-breaking space
        // included.
        EXPECT_EQ(trimmed.cutText, QString::fromUtf16(c.asCut));
    }
}

// Capitalised placeholders fill too. The strip set "-" drops the dash from "0 986-1" but keeps the
// space, and the pattern splits at its first {_price_}, so a later one stays in the suffix. A
// pattern without {_price_} leaves both halves empty.
TEST(MakePriceMarkers, FillsThePlaceholdersAndSplitsThePattern)
{
    const PriceMarkers m =
        MakePriceMarkers(QStringLiteral(">{_BRAND_}"), QStringLiteral("code={_cleancodepart_}/{_codepart_}"),
                         QStringLiteral("<b>{_price_} €</b>{_price_}"), QStringLiteral("BOSCH"),
                         QStringLiteral("0 986-1"), QStringLiteral("-"));
    EXPECT_EQ(m.startLine, QStringLiteral(">BOSCH"));
    EXPECT_EQ(m.nextStartLine, QStringLiteral("code=0 9861/0 986-1"));
    EXPECT_EQ(m.prefix, QStringLiteral("<b>"));
    EXPECT_EQ(m.suffix, QStringLiteral(" €</b>{_price_}"));

    const PriceMarkers none = MakePriceMarkers(QStringLiteral("S"), QString(), QStringLiteral("<b></b>"),
                                               QStringLiteral("BOSCH"), QStringLiteral("1"), QString());
    EXPECT_TRUE(none.prefix.isEmpty());
    EXPECT_TRUE(none.suffix.isEmpty());
}
