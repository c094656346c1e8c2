#include "history/ShopStatistics.h"

#include <QMap>

#include <algorithm>

// Groups observations by shop row, sorts each group by time and derives the shop's price figures
// from its priced observations in one pass; the QMap keeps the result in ascending shop row order.
QList<ShopStatistics> ComputeShopStatistics(const QList<Observation>& observations, qint64 nowMs)
{
    QMap<int, QList<const Observation*>> byShop;
    for (const Observation& o : observations)
        byShop[o.shopRow].push_back(&o);

    const qint64 windowStart = nowMs - 30 * kDayMs;
    QList<ShopStatistics> out;
    for (auto it = byShop.begin(); it != byShop.end(); ++it) {
        QList<const Observation*>& list = *it;
        // stable_sort keeps input order among equal timestamps, so of two observations at the same
        // millisecond the later one in the input counts as the latest.
        std::stable_sort(list.begin(), list.end(), [](const Observation* a, const Observation* b) {
            return a->observedMs < b->observedMs;
        });
        ShopStatistics s;
        s.shopRow = it.key();
        s.shop = list.back()->shop;
        s.observationCount = int(list.size());
        s.lastOutcome = list.back()->outcome;
        s.lastObservedMs = list.back()->observedMs;
        double sum = 0;
        int priced = 0;
        // Priced 10, then 12, then a failure, then 9: last 9, previous 12, change -3,
        // changePercent -25; the failure counts only as an observation and as the last outcome.
        for (const Observation* o : list) {
            if (o->outcome != FetchOutcome::Priced || !o->price)
                continue;
            const double p = *o->price;
            ++priced;
            sum += p;
            s.previousPrice = s.lastPrice;
            s.lastPrice = p;
            s.minimum = s.minimum ? std::min(*s.minimum, p) : p;
            s.maximum = s.maximum ? std::max(*s.maximum, p) : p;
            if (o->observedMs >= windowStart && o->observedMs <= nowMs)
                s.lowest30Days = s.lowest30Days ? std::min(*s.lowest30Days, p) : p;
        }
        if (priced > 0)
            s.average = sum / priced;
        if (s.lastPrice && s.previousPrice) {
            s.change = *s.lastPrice - *s.previousPrice;
            if (*s.previousPrice != 0)
                s.changePercent = *s.change / *s.previousPrice * 100.0;
        }
        out.push_back(s);
    }
    return out;
}
