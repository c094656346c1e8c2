#include "harvest/PricePool.h"

#include "platform/WorkerThread.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>

struct PricePool::State
{
    struct Lane
    {
        int maxThreads = 1;
        int threads = 0;
        int idle = 0; // workers waiting for a job
        std::deque<PricePoolJob> queue;
    };

    std::shared_ptr<InternetSession> session;
    std::shared_ptr<HostPacer> pacer;
    std::chrono::milliseconds deadline{0};

    mutable std::mutex mutex;
    std::condition_variable work;  // a job queued, or the stop
    std::condition_variable ended; // a result ready
    std::vector<Lane> lanes;
    std::vector<PricePoolResult> results;
    std::vector<char> busy; // by worker, while in a request
    int outstanding = 0;
    int asking = 0;
    bool stopped = false;

    void serve(int lane, size_t worker);
};

struct PricePool::Worker
{
    std::unique_ptr<WorkerThread> thread;
    std::shared_ptr<std::atomic<bool>> ended;
};

namespace {

struct Abandoned
{
    std::unique_ptr<WorkerThread> thread;
    std::shared_ptr<std::atomic<bool>> ended;
};

std::mutex g_abandonedMutex;
// Never destroyed: a worker whose request outlives the program's exit is ended with the process.
std::vector<Abandoned>& AbandonedWorkers()
{
    static auto* workers = new std::vector<Abandoned>;
    return *workers;
}

// Joins the abandoned workers whose thread has ended; returns how many still run.
int ReleaseEnded()
{
    std::vector<Abandoned> done;
    int left = 0;
    {
        std::lock_guard lock(g_abandonedMutex);
        auto& list = AbandonedWorkers();
        for (auto it = list.begin(); it != list.end();) {
            if (it->ended->load(std::memory_order_acquire)) {
                done.push_back(std::move(*it));
                it = list.erase(it);
            } else {
                ++it;
            }
        }
        left = int(list.size());
    }
    return left; // 'done' joins here, outside the lock: each body has returned already
}

} // namespace

void PricePool::State::serve(int lane, size_t worker)
{
    std::unique_lock lock(mutex);
    for (;;) {
        ++lanes[size_t(lane)].idle;
        work.wait(lock, [&] { return stopped || !lanes[size_t(lane)].queue.empty(); });
        --lanes[size_t(lane)].idle;
        if (stopped)
            return;
        PricePoolJob job = std::move(lanes[size_t(lane)].queue.front());
        lanes[size_t(lane)].queue.pop_front();
        busy[worker] = 1;
        ++asking;
        lock.unlock();
        PricePoolResult result{job.tag, lane,
                               AskPrice(job.request, *session, deadline, pacer.get(), job.observer.get())};
        job = PricePoolJob{};
        lock.lock();
        busy[worker] = 0;
        --asking;
        if (stopped)
            return;
        results.push_back(std::move(result));
        ended.notify_all();
    }
}

PricePool::PricePool(std::shared_ptr<InternetSession> session, std::shared_ptr<HostPacer> pacer,
                     std::chrono::milliseconds deadline, const QString& threadName)
    : m_state(std::make_shared<State>()), m_threadName(threadName)
{
    m_state->session = std::move(session);
    m_state->pacer = std::move(pacer);
    m_state->deadline = deadline;
}

PricePool::~PricePool()
{
    stop();
}

int PricePool::addLane(int threads)
{
    std::lock_guard lock(m_state->mutex);
    m_state->lanes.push_back(State::Lane{std::max(threads, 1), 0, 0, {}});
    return int(m_state->lanes.size()) - 1;
}

void PricePool::submit(int lane, PricePoolJob job)
{
    bool start = false;
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->stopped || lane < 0 || lane >= int(m_state->lanes.size()))
            return;
        State::Lane& l = m_state->lanes[size_t(lane)];
        l.queue.push_back(std::move(job));
        ++m_state->outstanding;
        // One worker per job until the lane is full, as the runs count their workers.
        start = l.threads < l.maxThreads;
        if (start) {
            ++l.threads;
            m_state->busy.push_back(0);
        }
    }
    m_state->work.notify_all();
    if (!start)
        return;
    const size_t index = m_workers.size();
    auto ended = std::make_shared<std::atomic<bool>>(false);
    // The body holds the state, not the pool: a worker let go by stop() keeps what it uses.
    auto body = [state = m_state, lane, index, ended] {
        state->serve(lane, index);
        ended->store(true, std::memory_order_release);
    };
    try {
        m_workers.push_back(
            Worker{std::make_unique<WorkerThread>(body, kWorkerStackBytes, m_threadName), ended});
    } catch (...) {
        std::lock_guard lock(m_state->mutex);
        --m_state->lanes[size_t(lane)].threads;
        m_state->busy.pop_back();
        throw;
    }
}

std::vector<PricePoolResult> PricePool::take(std::chrono::milliseconds wait)
{
    std::unique_lock lock(m_state->mutex);
    if (m_state->results.empty() && wait.count() > 0)
        m_state->ended.wait_for(lock, wait, [&] { return !m_state->results.empty() || m_state->stopped; });
    std::vector<PricePoolResult> out;
    out.swap(m_state->results);
    m_state->outstanding -= int(out.size());
    return out;
}

int PricePool::outstanding() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->outstanding;
}

int PricePool::asking() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->asking;
}

int PricePool::workerCount() const
{
    return int(m_workers.size());
}

void PricePool::stop()
{
    std::vector<char> busy;
    {
        std::lock_guard lock(m_state->mutex);
        m_state->stopped = true;
        for (State::Lane& lane : m_state->lanes)
            lane.queue.clear();
        m_state->results.clear();
        m_state->outstanding = 0;
        busy = m_state->busy;
    }
    // A worker waiting out a shop's pause ends at once.
    if (m_state->pacer)
        m_state->pacer->cancel();
    m_state->work.notify_all();
    m_state->ended.notify_all();
    // Idle workers see the stop and return: joined. One in a request is let go, alive, until its
    // request ends; a later stop releases it.
    for (size_t i = 0; i < m_workers.size(); ++i) {
        Worker& w = m_workers[i];
        if (busy[i] && !w.ended->load(std::memory_order_acquire)) {
            std::lock_guard lock(g_abandonedMutex);
            AbandonedWorkers().push_back(Abandoned{std::move(w.thread), w.ended});
        } else {
            w.thread->join();
        }
    }
    m_workers.clear();
    ReleaseEnded();
}

int AbandonedPriceWorkers()
{
    return ReleaseEnded();
}
