#include "platform/ParkingLot.h"

void ParkingLot::parked()
{
    bool wake = false;
    {
        const std::lock_guard lock(m_mutex);
        ++m_parked;
        wake = m_awaited > 0 && m_parked >= m_awaited;
    }
    // Only the last park wakes the waiter: 96 wake-ups for one answer cost a busy machine dearly.
    if (wake)
        m_allParked.notify_all();
}

int ParkingLot::parkedCount() const
{
    const std::lock_guard lock(m_mutex);
    return m_parked;
}

bool ParkingLot::waitForAll(int count, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    m_awaited = count;
    const bool all = m_allParked.wait_for(lock, timeout, [&] { return m_parked >= count; });
    m_awaited = 0;
    return all;
}
