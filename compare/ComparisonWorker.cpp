#include "compare/ComparisonWorker.h"

#include "platform/WorkerThread.h"

ComparisonWorker::ComparisonWorker(InternetSession& session, ParkingLot& lot,
                                   std::chrono::milliseconds deadline, HostPacer* pacer)
    : m_session(session), m_lot(lot), m_deadline(deadline), m_pacer(pacer)
{
    // Started last, so the thread never sees a half-built object.
    m_thread = std::make_unique<WorkerThread>([this] { run(); }, kWorkerStackBytes,
                                              QStringLiteral("compare worker"));
}

ComparisonWorker::~ComparisonWorker()
{
    stop();
}

void ComparisonWorker::handOver()
{
    // The release store publishes the job; the wake-up cannot be lost.
    active.store(kJobHandedOver, std::memory_order_release);
    m_park.wake();
}

bool ComparisonWorker::isParked() const
{
    return m_park.isParked();
}

void ComparisonWorker::requestStop()
{
    m_park.requestStop();
}

void ComparisonWorker::stop()
{
    requestStop();
    if (m_thread)
        m_thread->join();
}

void ComparisonWorker::run()
{
    // A run that ends early drops the jobs not begun yet.
    if (!m_park.wait() || active.load(std::memory_order_acquire) != kJobHandedOver)
        return;
    active.store(kIdle, std::memory_order_relaxed);
    RunPriceJob(*this, m_session, m_deadline, nullptr, m_pacer);
    active.store(kResultReady, std::memory_order_release);
    m_park.markParked();
    m_lot.parked();
    // Parked: nothing more to do until the run releases the worker.
    while (m_park.wait()) {
    }
}
