#pragma once

#include "history/Observation.h"

#include <QHash>
#include <QList>

// Where a run leaves its observations: the comparison and the price export know only this.
class HistorySink
{
public:
    virtual ~HistorySink() = default;
    // Takes one batch (one comparison, one batch of export rows) and returns at once; it is
    // written in one transaction. runStart marks a run's first batch.
    virtual void record(QList<Observation> batch, bool runStart) = 0;
    // The latest priced observation before beforeMs for each key that has one, after every batch
    // given before this call is written. Empty when the history cannot be read.
    virtual QHash<ObservationKey, PricedPoint> lastPricedBefore(const QList<ObservationKey>& keys,
                                                                qint64 beforeMs) = 0;
};
