/*
 * Parks a worker on a condition variable until its owner wakes it or asks it to stop.
 */
#include "platform/WorkerPark.h"

bool WorkerPark::wait()
{
    std::unique_lock lock(m_mutex);
    m_wake.wait(lock, [&] { return m_stopping || m_woken; });
    // Consumes the wake-up, so the next wait blocks again.
    m_woken = false;
    return !m_stopping;
}

void WorkerPark::wake()
{
    {
        const std::lock_guard lock(m_mutex);
        m_parked.store(false, std::memory_order_relaxed);
        m_woken = true;
    }
    m_wake.notify_one();
}

void WorkerPark::requestStop()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
}
