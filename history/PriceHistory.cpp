/*
 * Runs the price history on one worker thread that owns the store connections. Each public call
 * posts a task to a FIFO queue, and State::loop runs the tasks one at a time. record posts its
 * task and returns at once. The other operations go through call, which blocks on a future until
 * the task returns its value or rethrows its exception. Writes go to the server when it is
 * configured and reachable, else to the local file. A batch that neither store accepts stays in
 * pending and goes out ahead of the next batch.
 */
#include "history/PriceHistory.h"

#include "platform/WorkerThread.h"

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>

// mutex guards tasks and stopping, and wake signals either one. All fields below the thread member
// are touched only by the history thread.
struct PriceHistory::State
{
    explicit State(Config c) : config(std::move(c)) {}

    Config config;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> tasks;
    bool stopping = false;
    std::unique_ptr<WorkerThread> thread;

    // History thread only.
    std::unique_ptr<PriceHistoryStore> server;
    std::unique_ptr<PriceHistoryStore> local;
    // Set by serverDown and cleared at a run's start, so a run that lost the server does not try
    // it again until the next run.
    bool serverFailedThisRun = false;
    bool serverNoticeGiven = false;
    bool localBroken = false; // refused once: never tried again in this program's life
    bool writeNoticeGiven = false;
    QList<Observation> pending; // written with the next batch
    // Atomic, so pendingCount() can read it from the caller's thread after flush.
    std::atomic<int> pendingCount{0};

    void notice(const QString& text)
    {
        if (config.notice)
            config.notice(text);
    }

    void loop()
    {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock lock(mutex);
                // Once stopping is set, the loop still drains every queued task. It leaves only
                // when the queue is empty, so the destructor's join writes every batch posted
                // before it.
                wake.wait(lock, [this] { return stopping || !tasks.empty(); });
                if (tasks.empty())
                    break;
                task = std::move(tasks.front());
                tasks.pop_front();
            }
            task();
        }
        // The connections belong to this thread.
        server.reset();
        local.reset();
    }

    void post(std::function<void()> task)
    {
        {
            const std::lock_guard lock(mutex);
            tasks.push_back(std::move(task));
        }
        wake.notify_one();
    }

    template <typename T> T call(std::function<T()> job)
    {
        // The promise is held by shared_ptr because std::function needs a copyable callable, and a
        // promise can only be moved.
        auto promise = std::make_shared<std::promise<T>>();
        std::future<T> result = promise->get_future();
        post([promise, job = std::move(job)] {
            try {
                promise->set_value(job());
            } catch (...) {
                promise->set_exception(std::current_exception());
            }
        });
        // Blocks until the history thread runs the task. Called from that thread itself, as from
        // inside notice, it would wait forever, because the task queues behind the one running.
        return result.get();
    }

    PriceHistoryStore* serverStore(bool runStart)
    {
        if (!config.server)
            return nullptr;
        if (runStart)
            serverFailedThisRun = false;
        // After a failure in this run, a null server is returned without a retry, so writes go
        // straight to the local file.
        if (server || serverFailedThisRun)
            return server.get();
        try {
            server = PriceHistoryStore::openServer(*config.server);
        } catch (const HistoryError& e) {
            // An unreachable server does not throw to the caller; it falls back, and serverDown
            // gives the notice.
            serverDown(e.message());
        }
        return server.get();
    }

    void serverDown(const QString& why)
    {
        server.reset();
        serverFailedThisRun = true;
        // serverNoticeGiven is never reset, so the "cannot be reached" notice appears only once
        // per program life.
        if (!serverNoticeGiven) {
            serverNoticeGiven = true;
            notice(QStringLiteral("Price history: the server %1 cannot be reached (%2); prices are recorded "
                                  "into %3 meanwhile.")
                       .arg(config.server->description(), why, config.filePath));
        }
    }

    PriceHistoryStore* localStore()
    {
        // localBroken makes a refused file final: it is never opened again.
        if (local || localBroken)
            return local.get();
        try {
            local = PriceHistoryStore::openFile(config.filePath, config.busyTimeoutMs);
        } catch (const HistoryError& e) {
            localBroken = true;
            notice(QStringLiteral("Price history: %1. Prices are not remembered; the file is left as it is.")
                       .arg(e.message()));
        }
        return local.get();
    }

    // The store that answers now: the server when it can be reached, else the local file.
    PriceHistoryStore* readStore()
    {
        if (PriceHistoryStore* s = serverStore(false))
            return s;
        return localStore();
    }

    void write(QList<Observation> batch, bool runStart)
    {
        // New observations go after those still pending, so time order holds. Both are sent in one
        // record call.
        pending.append(std::move(batch));
        if (PriceHistoryStore* s = serverStore(runStart)) {
            try {
                s->record(pending);
                pending.clear();
            } catch (const HistoryError& e) {
                // pending stays full here, so the same call falls through and writes it into the
                // local file.
                serverDown(e.message());
            }
        }
        if (!pending.isEmpty()) {
            if (PriceHistoryStore* s = localStore()) {
                try {
                    s->record(pending);
                    pending.clear();
                } catch (const HistoryError& e) {
                    // On a local write error, pending keeps the observations for the next batch,
                    // and the notice is given only once.
                    if (!writeNoticeGiven) {
                        writeNoticeGiven = true;
                        notice(
                            QStringLiteral("Price history: %1. The prices are kept and written with the next "
                                           "ones.")
                                .arg(e.message()));
                    }
                }
            } else {
                pending.clear(); // no history at all: said once when the file was refused
            }
        }
        // A run's start opens the history, so a file that cannot be used is said at once.
        if (runStart && !server)
            localStore();
        // Published after every write, so pendingCount() after flush sees the count of the last
        // write.
        pendingCount.store(int(pending.size()));
    }
};

PriceHistory::PriceHistory(Config config) : d(std::make_unique<State>(std::move(config)))
{
    // The thread gets a 1 MiB stack. It captures the raw State pointer, which stays valid because
    // the destructor joins before d is freed.
    d->thread = std::make_unique<WorkerThread>([state = d.get()] { state->loop(); }, std::size_t(1) << 20,
                                               QStringLiteral("price history"));
}

PriceHistory::~PriceHistory()
{
    {
        const std::lock_guard lock(d->mutex);
        d->stopping = true;
    }
    d->wake.notify_one();
    d->thread->join();
}

void PriceHistory::record(QList<Observation> batch, bool runStart)
{
    // An empty batch at a run's start is still posted: it clears the server's failure and opens
    // the file.
    if (batch.isEmpty() && !runStart)
        return;
    d->post([state = d.get(), batch = std::move(batch), runStart]() mutable {
        state->write(std::move(batch), runStart);
    });
}

void PriceHistory::flush()
{
    // The queue is FIFO, so waiting for a no-op task means every task posted earlier has run.
    d->call<bool>([] { return true; });
}

int PriceHistory::pendingCount()
{
    flush();
    return d->pendingCount.load();
}

QList<Observation> PriceHistory::observations(const QString& part, const QString& brand, qint64 sinceMs)
{
    return d->call<QList<Observation>>([state = d.get(), part, brand, sinceMs] {
        PriceHistoryStore* store = state->readStore();
        if (!store)
            throw HistoryError(QStringLiteral("The price history is not available."));
        try {
            return store->observations(part, brand, sinceMs);
        } catch (const HistoryError&) {
            // A local-file error is rethrown as is. A server error marks the server down and
            // retries once on the local file, which may hold fewer observations.
            if (!store->isServer())
                throw;
            state->serverDown(QStringLiteral("it stopped answering"));
            if (PriceHistoryStore* l = state->localStore())
                return l->observations(part, brand, sinceMs);
            throw;
        }
    });
}

QHash<ObservationKey, PricedPoint> PriceHistory::lastPricedBefore(const QList<ObservationKey>& keys,
                                                                  qint64 beforeMs)
{
    return d->call<QHash<ObservationKey, PricedPoint>>([state = d.get(), keys, beforeMs] {
        PriceHistoryStore* store = state->readStore();
        if (!store)
            return QHash<ObservationKey, PricedPoint>();
        try {
            return store->lastPricedBefore(keys, beforeMs);
        } catch (const HistoryError&) {
            // A read failure becomes an empty result, as HistorySink promises, and never leaves
            // the history.
            return QHash<ObservationKey, PricedPoint>();
        }
    });
}

template <typename T> T PriceHistory::onStore(std::function<T(PriceHistoryStore&)> job)
{
    return d->call<T>([state = d.get(), job = std::move(job)] {
        PriceHistoryStore* store = state->readStore();
        if (!store)
            throw HistoryError(QStringLiteral("The price history is not available."));
        // Unlike observations, a server error here does not fall back to the file; the
        // HistoryError reaches the caller through the future.
        return job(*store);
    });
}

qint64 PriceHistory::addRule(const AlertRule& rule)
{
    return onStore<qint64>([rule](PriceHistoryStore& s) { return s.addRule(rule); });
}

bool PriceHistory::updateRule(const AlertRule& rule)
{
    return onStore<bool>([rule](PriceHistoryStore& s) { return s.updateRule(rule); });
}

bool PriceHistory::removeRule(qint64 id)
{
    return onStore<bool>([id](PriceHistoryStore& s) { return s.removeRule(id); });
}

QList<AlertRule> PriceHistory::rules()
{
    return onStore<QList<AlertRule>>([](PriceHistoryStore& s) { return s.rules(); });
}

QList<FiredAlert> PriceHistory::alerts(int limit)
{
    return onStore<QList<FiredAlert>>([limit](PriceHistoryStore& s) { return s.alerts(limit); });
}

int PriceHistory::markSeen(const QList<qint64>& ids)
{
    return onStore<int>([ids](PriceHistoryStore& s) { return s.markSeen(ids); });
}

qint64 PriceHistory::unseenCount()
{
    return onStore<qint64>([](PriceHistoryStore& s) { return s.unseenCount(); });
}

QList<FiredAlert> PriceHistory::evaluateAlerts(QList<Observation> run)
{
    // An empty run returns at once, with no round trip to the history thread.
    if (run.isEmpty())
        return {};
    return onStore<QList<FiredAlert>>(
        [run = std::move(run)](PriceHistoryStore& s) { return s.evaluateAlerts(run); });
}
