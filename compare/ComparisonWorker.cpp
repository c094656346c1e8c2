#include "compare/ComparisonWorker.h"

#include "platform/WorkerThread.h"

namespace Main {

TMyThread::TMyThread(InternetSession& session, ParkingLot& lot, std::chrono::milliseconds deadline,
                     HostPacer* pacer)
    : m_session(session), m_lot(lot), m_deadline(deadline), m_pacer(pacer)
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
    // The release store publishes the job; the wake-up cannot be lost.
    active.store(kJobHandedOver, std::memory_order_release);
    m_park.wake();
}

bool TMyThread::isParked() const
{
    return m_park.isParked();
}

void TMyThread::requestStop()
{
    m_park.requestStop();
}

void TMyThread::stop()
{
    requestStop();
    if (m_thread)
        m_thread->join();
}

void TMyThread::run()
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

} // namespace Main
