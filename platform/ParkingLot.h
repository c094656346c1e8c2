#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

// Where the workers of one run report that they parked, and where the run waits for them.
//
// Contract:
// - parked() is called by a worker thread each time it parks after a job (it adds one to the count;
//   the count only grows, so a run that hands out several rounds waits for the running total).
// - waitForAll() is called by the one thread that owns the run; one waiter at a time.
// - parkedCount() may be called from any thread.
// - Nothing here throws except what std::mutex throws on a broken system.
// - The lot must outlive every worker that reports to it.
class ParkingLot
{
public:
    void parked();
    int parkedCount() const;
    // True once 'count' parks were reported; false when 'timeout' passed first. Wakes at the park
    // that reaches 'count', not at each park.
    bool waitForAll(int count, std::chrono::milliseconds timeout);

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_allParked;
    int m_parked = 0;
    int m_awaited = 0; // the count a waiter waits for; 0 while nobody waits
};
