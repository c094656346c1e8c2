/*
 * Tests ComparisonWorker's hand-over without any request: each job has a blank brand or part
 * number, which the job's input check answers with an error text and value 0. A worker built over
 * a shared InternetSession and ParkingLot takes the job fields set on it and runs the job after
 * handOver. It then sets active to kResultReady and parks, and lot.waitForAll(n, timeout) returns
 * true once n workers are parked. stop also works on a worker that was never handed a job.
 */
#include "compare/ComparisonWorker.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// Jobs with blank input end without a request, so these runs exercise the hand-over alone.
TEST(ComparisonWorker, HandsTheJobOverAndParksWithTheResult)
{
    InternetSession session;
    ParkingLot lot;
    ComparisonWorker worker(session, lot);
    EXPECT_EQ(worker.active.load(), ComparisonWorker::kIdle);
    EXPECT_FALSE(worker.isParked());

    worker.supplier = QStringLiteral("SHOP [DE]");
    worker.brand = QStringLiteral(" ");
    worker.partNumber = QStringLiteral("0986");
    // The failed input check resets this 5 to 0 and writes an error naming brand and code, while
    // supplier is left as set.
    worker.value = 5;
    worker.handOver();

    ASSERT_TRUE(lot.waitForAll(1, std::chrono::seconds(10)));
    EXPECT_TRUE(worker.isParked());
    EXPECT_EQ(worker.active.load(std::memory_order_acquire), ComparisonWorker::kResultReady);
    EXPECT_EQ(worker.errorText, QStringLiteral("Error : brand=[ ],code=[0986]"));
    EXPECT_EQ(worker.value, 0);
    EXPECT_EQ(worker.supplier, QStringLiteral("SHOP [DE]"));
}

TEST(ComparisonWorker, StopsPromptlyWithoutAJob)
{
    InternetSession session;
    ParkingLot lot;
    auto worker = std::make_unique<ComparisonWorker>(session, lot);
    worker->stop();
    worker->stop(); // idempotent
    // A worker stopped without a job never parks, so the lot stays empty.
    EXPECT_FALSE(worker->isParked());
    EXPECT_EQ(lot.parkedCount(), 0);
    worker.reset();
}

TEST(ComparisonWorker, ManyWorkersAllParkAndTheWaitEndsAtTheLast)
{
    InternetSession session;
    ParkingLot lot;
    std::vector<std::unique_ptr<ComparisonWorker>> workers;
    const int count = 96;
    for (int i = 0; i < count; ++i) {
        workers.push_back(std::make_unique<ComparisonWorker>(session, lot));
        ComparisonWorker& w = *workers.back();
        w.brand = QStringLiteral("B%1").arg(i);
        w.partNumber = QString(); // blank: the job's input check answers
        w.handOver();
    }
    // With a zero timeout, asking for one more worker than were handed jobs fails at once.
    EXPECT_FALSE(lot.waitForAll(count + 1, std::chrono::milliseconds(0)));
    ASSERT_TRUE(lot.waitForAll(count, std::chrono::seconds(30)));
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(workers[i]->isParked());
        EXPECT_EQ(workers[i]->active.load(std::memory_order_acquire), ComparisonWorker::kResultReady);
        EXPECT_EQ(workers[i]->errorText, QStringLiteral("Error : brand=[B%1],code=[]").arg(i));
    }
    workers.clear();
}
