#pragma once

#include "harvest/FetchOutcome.h"

#include <QDateTime>
#include <QHashFunctions>
#include <QList>
#include <QString>

#include <optional>

// One price request as the history remembers it: which shop was asked for which part, when, and
// how it ended. Times are milliseconds since 1970-01-01 UTC.
enum class ObservationSource { Compare, Export };

struct Observation
{
    qint64 observedMs = 0;
    ObservationSource source = ObservationSource::Compare;
    int shopRow = 0; // the supplier row, 0 to 95
    QString shop;    // its caption
    QString brand;
    QString part;                // the number as asked
    std::optional<double> price; // as the shop's page gave it, before the factor; only when priced
    double factor = 1;
    FetchOutcome outcome = FetchOutcome::Failed;
};

// What the history keeps of one price request: the shop's own price, before the factor, and only
// when the request ended priced with a price above 0.
Observation PriceObservation(ObservationSource source, int shopRow, const QString& shop, const QString& brand,
                             const QString& part, const FetchResult& fetch, double price, double factor,
                             qint64 observedMs);

// "compare" / "export", as stored.
QString ObservationSourceName(ObservationSource source);
// The outcome for its stored name; nullopt for a name no version wrote.
std::optional<FetchOutcome> FetchOutcomeFromName(const QString& name);

// The stored time text: UTC, "YYYY-MM-DDTHH:MM:SS.mmmZ".
QString ObservationTimeText(qint64 observedMs);

// The moment an observation is taken. CORVINEL_HISTORY_NOW (an ISO date, or date and time, read as
// UTC) fixes the start of the clock for tests and demonstrations; the time then runs on from there.
qint64 HistoryNowMs();

// A shop's offer of one part: the key of "the previous price of this shop for this part".
struct ObservationKey
{
    int shopRow = 0;
    QString brand;
    QString part;
    friend bool operator==(const ObservationKey&, const ObservationKey&) = default;
};
inline size_t qHash(const ObservationKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.shopRow, key.brand, key.part);
}

struct PricedPoint
{
    qint64 observedMs = 0;
    double price = 0;
};
