#pragma once

#include "history/Observation.h"

#include <QList>
#include <QPointF>
#include <QString>

// What the chart draws for one shop: x is milliseconds since 1970 (UTC), y the shop's price.
// The price holds from one priced observation to the next (a step line); an observation without
// a price (no offer, refused, failed) ends the line, so a missing price is a gap, never a 0.
struct ChartSeries
{
    int shopRow = 0;
    QString shop;
    QList<QList<QPointF>> segments; // each one unbroken line
    QList<QPointF> changes;         // the first price of each segment and every price that changed
};

// One series per shop row with an observation, in shop row order; 'observations' oldest first.
// A shop without any price still gets its (empty) series, so its legend entry is there.
QList<ChartSeries> BuildChartSeries(const QList<Observation>& observations);

// The chart's ranges, and where each begins for a given now (the lowest qint64 for All).
enum class HistoryRange { Days30, Days90, Year, All };
qint64 HistoryRangeStart(HistoryRange range, qint64 nowMs);
QString HistoryRangeName(HistoryRange range); // "30 days", "90 days", "1 year", "all"
