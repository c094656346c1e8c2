/*
 * Turns a list of observations, oldest first, into one step line per shop for the chart, and maps
 * each chart range to its start time and label. BuildChartSeries keys its series by shop row in a
 * QMap, so values() returns them in shop-row order. A second map records whether each row has a
 * segment open. An unpriced observation closes that segment, and the next priced one starts a new
 * segment.
 */
#include "history/HistoryChartModel.h"

#include "history/ShopStatistics.h"

#include <QMap>

#include <limits>

QList<ChartSeries> BuildChartSeries(const QList<Observation>& observations)
{
    QMap<int, ChartSeries> byShop;
    // A row missing here reads as false, so a shop's first priced observation always opens a
    // segment.
    QMap<int, bool> open; // a segment is being drawn
    for (const Observation& o : observations) {
        ChartSeries& s = byShop[o.shopRow];
        s.shopRow = o.shopRow;
        s.shop = o.shop;
        const double x = double(o.observedMs);
        if (o.outcome != FetchOutcome::Priced || !o.price) {
            // The line stops at the last observation that had a price.
            open[o.shopRow] = false;
            continue;
        }
        const double y = *o.price;
        if (!open.value(o.shopRow)) {
            s.segments.push_back({QPointF(x, y)});
            s.changes.push_back(QPointF(x, y));
            open[o.shopRow] = true;
            continue;
        }
        // A step line: prices 10 at t1 and 12 at t2 give (t1,10), (t2,10), (t2,12); an unchanged
        // 10 at t2 adds only (t2,10) and no change point.
        QList<QPointF>& line = s.segments.back();
        const double before = line.back().y();
        line.push_back(QPointF(x, before));
        if (y != before) {
            line.push_back(QPointF(x, y));
            s.changes.push_back(QPointF(x, y));
        }
    }
    return byShop.values();
}

qint64 HistoryRangeStart(HistoryRange range, qint64 nowMs)
{
    switch (range) {
    case HistoryRange::Days30:
        return nowMs - 30 * kDayMs;
    case HistoryRange::Days90:
        return nowMs - 90 * kDayMs;
    case HistoryRange::Year:
        return nowMs - 365 * kDayMs;
    case HistoryRange::All:
        break;
    }
    // All has no lower bound, so every observation's time is at or after this start.
    return std::numeric_limits<qint64>::min();
}

QString HistoryRangeName(HistoryRange range)
{
    switch (range) {
    case HistoryRange::Days30:
        return QStringLiteral("30 days");
    case HistoryRange::Days90:
        return QStringLiteral("90 days");
    case HistoryRange::Year:
        return QStringLiteral("1 year");
    case HistoryRange::All:
        break;
    }
    return QStringLiteral("all");
}
