/*
 * Helpers around Observation: the stored names of sources and outcomes, the UTC time text, the
 * history clock, and building an observation from a fetch result. HistoryNowMs fixes its start
 * once per process. When the environment variable parses, it adds steady-clock time elapsed since
 * the first call to that start. The times it returns then move forward even if the wall clock is
 * changed.
 */
#include "history/Observation.h"

#include <chrono>

QString ObservationSourceName(ObservationSource source)
{
    return source == ObservationSource::Export ? QStringLiteral("export") : QStringLiteral("compare");
}

std::optional<FetchOutcome> FetchOutcomeFromName(const QString& name)
{
    // The reverse of FetchOutcomeName, found by trying each outcome in turn; a name matching none
    // gives nullopt.
    for (const FetchOutcome o :
         {FetchOutcome::Priced, FetchOutcome::NoOffer, FetchOutcome::Refused, FetchOutcome::Failed}) {
        if (FetchOutcomeName(o) == name)
            return o;
    }
    return std::nullopt;
}

QString ObservationTimeText(qint64 observedMs)
{
    return QDateTime::fromMSecsSinceEpoch(observedMs, Qt::UTC)
        .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz'Z'"));
}

namespace {

qint64 ParseClockStart(const QByteArray& text)
{
    const QString value = QString::fromUtf8(text).trimmed();
    QDateTime at = QDateTime::fromString(value, Qt::ISODateWithMs);
    if (!at.isValid()) {
        const QDate day = QDate::fromString(value, Qt::ISODate);
        // A bare date with no time is taken as 12:00 UTC on that day.
        if (day.isValid())
            at = QDateTime(day, QTime(12, 0), Qt::UTC);
    }
    if (!at.isValid())
        return -1;
    // A date and time without a zone is read as UTC, not as machine-local time; a time given with
    // an offset keeps it.
    if (at.timeSpec() == Qt::LocalTime)
        at.setTimeSpec(Qt::UTC);
    return at.toMSecsSinceEpoch();
}

qint64 SteadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

qint64 HistoryNowMs()
{
    // Read once: every observation of a program's life runs on the same clock.
    static const qint64 start = ParseClockStart(qgetenv("CORVINEL_HISTORY_NOW"));
    // Both statics are set on the first call, so the elapsed time counts from that first call, not
    // from program start.
    static const qint64 steadyStart = SteadyMs();
    if (start < 0)
        return QDateTime::currentMSecsSinceEpoch();
    return start + (SteadyMs() - steadyStart);
}

Observation PriceObservation(ObservationSource source, int shopRow, const QString& shop, const QString& brand,
                             const QString& part, const FetchResult& fetch, double price, double factor,
                             qint64 observedMs)
{
    Observation o;
    o.observedMs = observedMs;
    o.source = source;
    o.shopRow = shopRow;
    o.shop = shop;
    o.brand = brand;
    o.part = part;
    o.outcome = fetch.outcome;
    // A priced fetch with a price of 0 or less keeps its outcome but stores no price.
    if (o.outcome == FetchOutcome::Priced && price > 0)
        o.price = price;
    o.factor = factor;
    return o;
}
