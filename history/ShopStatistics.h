#pragma once

#include "history/Observation.h"

#include <QList>
#include <QString>

#include <optional>

// What the history window's table shows for one shop. Prices are the shops' own, before the
// factor; only priced observations count as prices, the others only as observations.
struct ShopStatistics
{
    int shopRow = 0;
    QString shop; // the caption of its latest observation
    std::optional<double> lastPrice;
    std::optional<double> previousPrice; // the priced observation before the last priced one
    std::optional<double> change;        // lastPrice - previousPrice
    std::optional<double> changePercent; // change against previousPrice, in per cent
    std::optional<double> minimum;
    std::optional<double> maximum;
    std::optional<double> average;
    std::optional<double> lowest30Days; // lowest price observed in the 30 days up to now, both ends included
    int observationCount = 0;
    FetchOutcome lastOutcome = FetchOutcome::Failed;
    qint64 lastObservedMs = 0;
};

inline constexpr qint64 kDayMs = 24LL * 60 * 60 * 1000;

// One entry per shop row that has an observation, in shop row order. 'observations' in any order.
QList<ShopStatistics> ComputeShopStatistics(const QList<Observation>& observations, qint64 nowMs);
