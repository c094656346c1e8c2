#include "compare/ComparisonWorker.h"

#include "platform/WorkerThread.h"

namespace Main {

TMyThread::TMyThread(InternetSession& session, ParkingLot& lot, std::chrono::milliseconds deadline)
    : m_session(session), m_lot(lot), m_deadline(deadline)
{
    // Started last, so the thread never sees a half-built object.
    m_thread = std::make_unique<WorkerThread>([this] { run(); }, kWorkerStackBytes,
                                              QStringLiteral("compare worker"));
}

TMyThread::~TMyThread()
{
    stop();
}

void TMyThread::handOver()
{
    {
        // The lock orders the wake-up with the worker's check; the release store publishes the job.
        const std::lock_guard lock(m_mutex);
        active.store(kJobHandedOver, std::memory_order_release);
    }
    m_wake.notify_one();
}

bool TMyThread::isParked() const
{
    return m_parked.load(std::memory_order_acquire);
}

void TMyThread::requestStop()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
}

void TMyThread::stop()
{
    requestStop();
    if (m_thread)
        m_thread->join();
}

void TMyThread::run()
{
    {
        std::unique_lock lock(m_mutex);
        m_wake.wait(lock,
                    [&] { return m_stopping || active.load(std::memory_order_acquire) == kJobHandedOver; });
        // A run that ends early drops the jobs not begun yet.
        if (m_stopping)
            return;
    }
    active.store(kIdle, std::memory_order_relaxed);
    RunPriceJob(*this, m_session, m_deadline);
    active.store(kResultReady, std::memory_order_release);
    m_parked.store(true, std::memory_order_release);
    m_lot.parked();
    // Parked: nothing more to do until the run releases the worker.
    std::unique_lock lock(m_mutex);
    m_wake.wait(lock, [&] { return m_stopping; });
}

} // namespace Main
