#pragma once

#include "harvest/HostPacer.h"
#include "harvest/InternetSession.h"
#include "harvest/PageRequest.h"
#include "harvest/PriceJob.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

// One (part, shop) job of a pool: the request and the caller's own tag for it.
struct PricePoolJob
{
    quint64 tag = 0;
    PriceRequest request;
    // Told each step on the worker's thread; read it again only once the job's result came back.
    std::shared_ptr<PriceJobObserver> observer;
};

// A job's answer, handed back by value.
struct PricePoolResult
{
    quint64 tag = 0;
    int lane = 0;
    PriceAnswer answer;
};

// The workers of one run. Jobs go into lanes (one per shop, say, or one for all); each lane has its
// own number of threads, started as its jobs need them, so a slow or paced shop holds only its own
// lane. Every request waits its turn at the run's pacer, which keeps each host's pauses and limits.
// Results come back in the order they ended, by value, through take().
//
// Threads: one owner thread calls every member. The workers keep the session, the pacer and the
// queues alive, so a worker abandoned in the middle of a request by stop() touches nothing its run
// freed; its result is dropped.
class PricePool
{
public:
    // 'threadName' names the system threads ("compare worker", "export worker").
    PricePool(std::shared_ptr<InternetSession> session, std::shared_ptr<HostPacer> pacer,
              std::chrono::milliseconds deadline = kPageDeadline,
              const QString& threadName = QStringLiteral("price worker"));
    // stop().
    ~PricePool();
    PricePool(const PricePool&) = delete;
    PricePool& operator=(const PricePool&) = delete;

    // A lane with at most 'threads' workers (1 or more); returns its number.
    int addLane(int threads);
    // Queues a job in 'lane'; starts a worker for it when every worker of the lane is busy and the
    // lane has room. Throws std::system_error when the system cannot create the thread.
    void submit(int lane, PricePoolJob job);
    // The results ended since the last call, in the order they ended; waits up to 'wait' for the
    // first when none is there (wakes at once when one comes).
    std::vector<PricePoolResult> take(std::chrono::milliseconds wait = std::chrono::milliseconds(0));
    // Jobs submitted whose result was not taken yet: queued, in a request, or waiting in take().
    int outstanding() const;
    // Jobs in a request right now (not queued, not yet ended).
    int asking() const;
    // Workers started so far, in all lanes.
    int workerCount() const;
    // Cancels the pacer's waits, drops the queued jobs and the results not taken, and lets every
    // worker go without waiting for a running request. Idempotent; the pool takes no jobs after it.
    void stop();

    struct State;

private:
    struct Worker;
    std::shared_ptr<State> m_state;
    std::vector<Worker> m_workers;
    QString m_threadName;
};

// Workers let go by a stop while in a request whose thread has not ended yet (for tests).
int AbandonedPriceWorkers();
