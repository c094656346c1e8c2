#pragma once

#include "harvest/FetchOutcome.h"
#include "harvest/HostPacer.h"
#include "harvest/InternetSession.h"
#include "harvest/PageRequest.h"
#include "platform/ParkingLot.h"
#include "platform/WorkerPark.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class WorkerThread;

// The export worker: fetches the price of one workbook row at a time from the chosen supplier's
// shop. Hand-over on 'active': the owner writes every field but 'value' while the worker is
// parked, sets 1 and wakes it (assign()); the worker stores 'value', sets 2 (release), parks and
// reports to the parking lot. The owner reads 'value', 'cellRow' and 'cellColumn' once it saw
// 2 with the worker parked, and clears the worker for its next row (clear()).
//
// Unlike the comparison worker it makes every request through the session (https too), tests the
// open, keeps no error text, writes no debug log and reads the price text as cut. Every failure
// gives 'value' 0; 'fetch' says which it was. Like it, it moves on to the next start line (the brand's entry,
// say) when the template has one, so a page that lists the number under several brands gives each its own
// price.
//
// Threads: the owner is one thread (the window thread). The worker keeps the session and the
// parking lot alive, so a worker abandoned in the middle of a request (StopExportWorkers) touches
// nothing that its run freed.
class ExportWorker
{
public:
    static constexpr uint8_t kIdle = 0;
    static constexpr uint8_t kAssigned = 1;
    static constexpr uint8_t kResultReady = 2;

    // Starts the thread parked, waiting for its first row. Throws std::system_error when the
    // system cannot create the thread.
    // With a pacer every request waits its turn at the shop, and a refused row is asked again as
    // its rules allow; the worker keeps the pacer alive.
    ExportWorker(std::shared_ptr<InternetSession> session, std::shared_ptr<ParkingLot> lot,
                 std::chrono::milliseconds deadline = kPageDeadline,
                 std::shared_ptr<HostPacer> pacer = nullptr);
    // Tells the worker to stop and waits for its thread. Owner thread only.
    ~ExportWorker();
    ExportWorker(const ExportWorker&) = delete;
    ExportWorker& operator=(const ExportWorker&) = delete;

    std::atomic<uint8_t> active{kIdle};
    int32_t cellRow = 0;
    int32_t cellColumn = 0;
    QString brand;
    QString partNumber;
    QString searchPage;
    QString startLine;
    QString nextStartLine;
    QString pricePattern;
    QString stripSet;
    double value = 0;
    // How the row's request ended; written with 'value', read with it.
    FetchResult fetch;

    // active := 1 and wake the worker. Every field must be written before, the worker parked.
    void assign();
    bool isParked() const { return m_park.isParked(); }
    // Parked with no result waiting: just created, or cleared since its last row.
    bool isIdle() const { return isParked() && active.load(std::memory_order_acquire) == kIdle; }
    // Parked with a result: 'value' may be read.
    bool hasResult() const { return isParked() && active.load(std::memory_order_acquire) == kResultReady; }
    // Empties the fields and sets active 0; the worker is idle again. Only when parked.
    void clear();
    // Tells the worker to end after what it is doing, without waiting.
    void requestStop() { m_park.requestStop(); }
    // True once the thread body returned.
    bool hasEnded() const { return m_ended.load(std::memory_order_acquire); }

private:
    void run();
    // The row's price (0 when none) and how its request ended.
    std::pair<double, FetchResult> priceOfAssignment() const;

    std::shared_ptr<InternetSession> m_session;
    std::shared_ptr<ParkingLot> m_lot;
    std::chrono::milliseconds m_deadline;
    std::shared_ptr<HostPacer> m_pacer;
    WorkerPark m_park;
    std::atomic<bool> m_ended{false};
    std::unique_ptr<WorkerThread> m_thread; // last: started once everything it uses exists
};

// Tells every worker to stop and empties 'workers' without waiting for a running request: a
// worker still in a request is kept aside, alive, until its thread ended, and released by a later
// call. Owner thread only.
void StopExportWorkers(std::vector<std::unique_ptr<ExportWorker>>& workers);

// Workers kept aside by StopExportWorkers whose request still runs (for tests).
int AbandonedExportWorkers();
