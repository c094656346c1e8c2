/*
 * Runs catalogue jobs one at a time on a thread that owns a Qt SQL connection, while the owner
 * thread waits for each. run() queues a Call in the shared state and wakes threadBody, which takes
 * calls in order, runs the job with the connection and a post function, then records the job's
 * exception and marks the call done. The waiting loop in run() wakes on completion, on a post, or
 * after one pacer interval; it runs posted closures on the owner's thread and throws the job's
 * error again there. finish() sets finishing, so the body drains the queue, closes and removes its
 * connection, and sets ended.
 */
#include "catalogue/CatalogueThread.h"

#include "platform/EventPacer.h"
#include "platform/WorkerThread.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <vector>

namespace {
// The client library and a TLS handshake need more than a page fetch; sanitizers need more still.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr std::size_t kStackBytes = std::size_t(8) << 20;
#else
constexpr std::size_t kStackBytes = std::size_t(1) << 20;
#endif

QString uniqueConnectionName()
{
    static std::atomic<int> counter{0};
    // The counter gives each thread its own connection name (corvinel_catalogue_1, then _2), since
    // Qt's connection registry is keyed by name.
    return QStringLiteral("corvinel_catalogue_%1").arg(++counter);
}

// Shared by the waiting run() and the connection thread; posted, done and error are touched only
// under Shared::mutex.
struct Call
{
    CatalogueThread::Job job;
    std::vector<std::function<void()>> posted;
    bool done = false;
    std::exception_ptr error;
};
} // namespace

struct CatalogueThread::Shared
{
    std::mutex mutex;
    std::condition_variable work;     // to the thread: a job, or the end
    std::condition_variable progress; // to the waiters: a job done or something posted
    std::deque<std::shared_ptr<Call>> queue;
    bool finishing = false;
    bool ended = false;
};

void CatalogueThread::threadBody(const std::shared_ptr<Shared>& shared, const QString& driver)
{
    const QString name = uniqueConnectionName();
    {
        // Created here so Qt ties the connection to this thread; the enclosing block ends this
        // handle before removeDatabase, which needs no copy still alive.
        QSqlDatabase connection = QSqlDatabase::addDatabase(driver, name);
        for (;;) {
            std::shared_ptr<Call> call;
            {
                std::unique_lock lock(shared->mutex);
                shared->work.wait(lock, [&] { return !shared->queue.empty() || shared->finishing; });
                // An empty queue after the wait means finishing was set, so jobs queued before
                // finish() still run before the loop ends.
                if (shared->queue.empty())
                    break;
                call = std::move(shared->queue.front());
                shared->queue.pop_front();
            }
            // The call is held by shared pointer, so posts of a job whose wait was given up go
            // into a Call nobody reads and are dropped with it.
            const CatalogueThread::Post post = [&shared, call](std::function<void()> onOwnerThread) {
                {
                    const std::lock_guard lock(shared->mutex);
                    call->posted.push_back(std::move(onOwnerThread));
                }
                shared->progress.notify_all();
            };
            std::exception_ptr error;
            try {
                call->job(connection, post);
            } catch (...) {
                error = std::current_exception();
            }
            // What the job holds goes here, on the thread that used it.
            CatalogueThread::Job finished = std::move(call->job);
            finished = nullptr;
            {
                const std::lock_guard lock(shared->mutex);
                // Error and done change under one lock, so a waiter that sees done also sees the
                // error.
                call->error = error;
                call->done = true;
            }
            shared->progress.notify_all();
        }
        connection.close();
    }
    QSqlDatabase::removeDatabase(name);
    const std::lock_guard lock(shared->mutex);
    shared->ended = true;
}

CatalogueThread::CatalogueThread(const QString& driver) : m_shared(std::make_shared<Shared>())
{
    m_thread = std::make_unique<WorkerThread>([shared = m_shared, driver] { threadBody(shared, driver); },
                                              kStackBytes, QStringLiteral("catalogue"));
}

CatalogueThread::~CatalogueThread()
{
    finish();
    m_thread.reset();
}

void CatalogueThread::finish()
{
    {
        const std::lock_guard lock(m_shared->mutex);
        m_shared->finishing = true;
    }
    m_shared->work.notify_one();
}

bool CatalogueThread::hasEnded() const
{
    const std::lock_guard lock(m_shared->mutex);
    return m_shared->ended;
}

bool CatalogueThread::run(Job job, const std::function<bool()>& keepWaiting)
{
    auto call = std::make_shared<Call>();
    call->job = std::move(job);
    {
        const std::lock_guard lock(m_shared->mutex);
        m_shared->queue.push_back(call);
    }
    m_shared->work.notify_one();
    // Wakes when the job ends or posts; between passes the owner handles its events.
    EventPacer pacer;
    for (;;) {
        std::vector<std::function<void()>> posted;
        bool done = false;
        {
            std::unique_lock lock(m_shared->mutex);
            // The time limit bounds each pass, so keepWaiting() is still asked while a silent job
            // runs.
            m_shared->progress.wait_for(lock, EventPacer::kDefaultInterval,
                                        [&] { return call->done || !call->posted.empty(); });
            posted.swap(call->posted);
            done = call->done;
        }
        for (const auto& onOwnerThread : posted)
            onOwnerThread();
        if (!done && pacer.due() && keepWaiting && !keepWaiting()) {
            // An answer that came while the owner handled its events still counts.
            const std::lock_guard lock(m_shared->mutex);
            if (!call->done)
                return false;
        }
        if (done) {
            if (call->error)
                std::rethrow_exception(call->error);
            return true;
        }
    }
}
