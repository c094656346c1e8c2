#pragma once

#include "history/HistorySink.h"
#include "history/PriceHistoryStore.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The program's price history: the shared server when [PRICEHISTORY] names one, the local file
// otherwise. Batches are written on a thread of its own, in the order given, so recording never
// waits for the disk or the network on the window thread.
//
// When the server cannot be reached at a run's start (or fails during a run), that run records
// into the local file; the next run tries the server again. A local file that cannot be used
// (not a database, a newer version's) is left as it is and the history is off. Each such problem
// is reported once through 'notice', called on the history's thread; the password never appears.
// A batch that could not be written is kept and written with the next one.
//
// Threads: every member may be called from any thread; the waiting ones (flush, observations,
// lastPricedBefore) must not be called from 'notice'.
class PriceHistory : public HistorySink
{
public:
    struct Config
    {
        QString filePath;                    // the local SQLite file
        std::optional<HistoryServer> server; // a shared server, when set
        std::function<void(const QString&)> notice;
        int busyTimeoutMs = 30000; // how long a write waits for another program's lock on the file
    };

    explicit PriceHistory(Config config);
    // Writes everything given so far, then ends the thread.
    ~PriceHistory() override;
    PriceHistory(const PriceHistory&) = delete;
    PriceHistory& operator=(const PriceHistory&) = delete;

    void record(QList<Observation> batch, bool runStart) override;
    QHash<ObservationKey, PricedPoint> lastPricedBefore(const QList<ObservationKey>& keys,
                                                        qint64 beforeMs) override;
    // Returns once every batch given before is written (or kept after a failure).
    void flush();
    // A part's observations from sinceMs on, oldest first. Throws HistoryError when the history
    // cannot be read.
    QList<Observation> observations(const QString& part, const QString& brand,
                                    qint64 sinceMs = std::numeric_limits<qint64>::min());
    // Observations that could not be written yet.
    int pendingCount();

    // The alert operations of PriceHistoryStore, on the store that answers now (the server when
    // it can be reached, else the local file), after every batch given before. They wait for the
    // history's thread and throw HistoryError when the history cannot be read or written.
    qint64 addRule(const AlertRule& rule);
    bool updateRule(const AlertRule& rule);
    bool removeRule(qint64 id);
    QList<AlertRule> rules();
    QList<FiredAlert> alerts(int limit = -1);
    int markSeen(const QList<qint64>& ids = {});
    qint64 unseenCount();
    // Call after a run ends with its observations (RunObservations::observations()).
    QList<FiredAlert> evaluateAlerts(QList<Observation> run);

private:
    template <typename T> T onStore(std::function<T(PriceHistoryStore&)> job);
    struct State;
    std::unique_ptr<State> d;
};
