#pragma once

#include "harvest/PriceJob.h"
#include "platform/ParkingLot.h"
#include "platform/WorkerPark.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

class WorkerThread;

// The comparison worker: one price job plus the supplier it is for. Hand-over on 'active':
// the run writes every job field, then handOver() (active := 1, release); the worker sees 1
// (acquire), sets 0, runs the job, writes value and errorText, sets 2 (release), parks and reports
// to the parking lot. The run reads the results once it saw the worker parked. One job per worker.
class ComparisonWorker : public PriceJob
{
public:
    static constexpr uint8_t kIdle = 0;
    static constexpr uint8_t kJobHandedOver = 1;
    static constexpr uint8_t kResultReady = 2;

    // Starts the thread at once; it waits for its job. Throws std::system_error when the system
    // cannot create the thread.
    // With a pacer the job waits its turn at the shop and asks again after a refusal as the
    // pacer's rules allow; the pacer must outlive the worker.
    ComparisonWorker(InternetSession& session, ParkingLot& lot,
                     std::chrono::milliseconds deadline = kPageDeadline, HostPacer* pacer = nullptr);
    // Stops and releases the thread; waits for a running job to end. Owner thread only.
    ~ComparisonWorker();
    ComparisonWorker(const ComparisonWorker&) = delete;
    ComparisonWorker& operator=(const ComparisonWorker&) = delete;

    QString supplier;
    std::atomic<uint8_t> active{kIdle};

    // active := 1 and wake the worker. Every job field must be written before.
    void handOver();
    // True once the worker parked after its job; its results may be read from then on.
    bool isParked() const;
    // Tells the worker to stop without waiting for it, so a run can stop all its workers at once.
    void requestStop();
    // Tells the worker to stop and waits until its thread ended. Idempotent.
    void stop();

private:
    void run();

    InternetSession& m_session;
    ParkingLot& m_lot;
    std::chrono::milliseconds m_deadline;
    HostPacer* m_pacer;
    WorkerPark m_park;
    std::unique_ptr<WorkerThread> m_thread; // last: started once everything it uses exists
};
