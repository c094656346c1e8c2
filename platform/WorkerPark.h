#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

// Where a worker thread waits for its next job, and how its owner wakes it or tells it to stop.
// The worker waits on a condition variable, so a wake-up costs no polling.
//
// Contract:
// - wait() and markParked() are called by the worker's own thread (markParked() also by the owner
//   before the thread starts); wake(), requestStop() and isParked() by its owner (one thread).
// - A wake() or requestStop() that comes before the worker waits is not lost.
// - markParked() uses release and isParked() acquire ordering: what the worker wrote before it
//   parked is visible to the owner that saw it parked. wake() clears the mark at once, so the owner
//   never sees a woken worker as still parked.
// - Nothing here throws except what std::mutex throws on a broken system.
class WorkerPark
{
public:
    // Waits until woken (true; the wake-up is used up) or told to stop (false).
    bool wait();
    void markParked() { m_parked.store(true, std::memory_order_release); }

    void wake();
    void requestStop();
    bool isParked() const { return m_parked.load(std::memory_order_acquire); }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_woken = false;
    bool m_stopping = false;
    std::atomic<bool> m_parked{false};
};
