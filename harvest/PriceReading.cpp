/*
 * Turns a template's start-line, next-start-line and price patterns into markers for one part,
 * then finds the price in a result page by narrowing the page step by step and reading the text
 * between prefix and suffix. MakePriceMarkers supplies the markers that ReadPrice needs, and
 * ReadPrice keeps each offset it finds in the PriceReading so a caller can see where the search
 * stopped.
 */
#include "harvest/PriceReading.h"

#include "harvest/PriceJob.h"
#include "harvest/TextHelpers.h"
#include "platform/Blanks.h"

#include <QStringView>

PriceMarkers MakePriceMarkers(const QString& startLine, const QString& nextStartLine,
                              const QString& pricePattern, const QString& brand, const QString& codePart,
                              const QString& stripSet)
{
    // Only the two start lines get placeholders filled; the prefix and suffix are used as the
    // pattern splits them.
    auto [prefix, suffix] = SplitPricePattern(pricePattern);
    return PriceMarkers{ReplacePlaceholders(startLine, brand, codePart, stripSet),
                        ReplacePlaceholders(nextStartLine, brand, codePart, stripSet), std::move(prefix),
                        std::move(suffix)};
}

PriceReading ReadPrice(const QString& page, const PriceMarkers& markers, PriceTextCleanup cleanup)
{
    PriceReading r;
    // indexOf finds an empty string at offset 0, so an empty marker is treated as absent instead.
    r.startAt = markers.startLine.isEmpty() ? -1 : page.indexOf(markers.startLine);
    r.prefixAt = markers.prefix.isEmpty() ? -1 : page.indexOf(markers.prefix);
    if (r.startAt < 0 || r.prefixAt < 0)
        return r;
    r.found = true;
    r.cutAt = r.startAt;
    // Without this cut a number listed under several brands got the first brand's price.
    if (!TrimBlanks(markers.nextStartLine).isEmpty()) {
        r.nextLooked = true;
        r.nextAt = QStringView(page).mid(r.cutAt).indexOf(markers.nextStartLine);
        if (r.nextAt >= 0)
            r.cutAt += r.nextAt;
    }
    // The prefix may stand only before the cut: then the text stays as it is and gives no price.
    r.priceAt = QStringView(page).mid(r.cutAt).indexOf(markers.prefix);
    if (r.priceAt >= 0)
        r.cutAt += r.priceAt;

    r.cutText = TextBetween(page.mid(r.cutAt), markers.prefix, markers.suffix);
    r.priceText = r.cutText;
    if (cleanup == PriceTextCleanup::Trimmed) {
        r.priceText = TrimBlanks(r.priceText);
        // Every U+00A0 in the text is removed, not just those at its ends.
        r.priceText.remove(QChar(0x00A0));
    }
    // Text that is no number gives 0 while found stays true.
    r.value = ParsePriceText(r.priceText).value_or(0.0);
    return r;
}
