#include "platform/WorkerThread.h"
#include "platform/ParkingLot.h"

#include <gtest/gtest.h>

#include <sys/prctl.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>

namespace platformtest {

TEST(WorkerThread, RunsTheBodyOnItsOwnNamedThreadAndJoinsOnce)
{
    std::thread::id bodyThread;
    std::array<char, 16> name{};
    WorkerThread thread(
        [&] {
            bodyThread = std::this_thread::get_id();
            prctl(PR_GET_NAME, name.data());
        },
        kWorkerStackBytes, QStringLiteral("a name longer than fifteen bytes"));
    EXPECT_TRUE(thread.joinable());
    thread.join();
    thread.join(); // idempotent
    EXPECT_FALSE(thread.joinable());
    EXPECT_NE(bodyThread, std::this_thread::get_id());
    EXPECT_STREQ(name.data(), "a name longer t");
}

TEST(WorkerThread, TheBodyHasTheStackItAskedFor)
{
    // Uses most of a small stack: a stack below the size asked for would crash here.
    std::atomic<int> sum{0};
    {
        WorkerThread thread(
            [&] {
                constexpr std::size_t kSize = 192 * 1024;
                volatile uint8_t block[kSize];
                block[0] = 0;
                block[kSize - 1] = 1;
                sum = block[0] + block[kSize - 1];
            },
            kWorkerStackBytes, QStringLiteral("stack"));
    } // the destructor joins
    EXPECT_EQ(sum.load(), 1);
}

TEST(WorkerThread, AStackTheSystemCannotGiveIsReportedAndNothingRuns)
{
    std::atomic<bool> ran{false};
    const std::size_t huge = std::numeric_limits<std::size_t>::max() / 4;
    EXPECT_THROW(WorkerThread([&] { ran = true; }, huge, QStringLiteral("huge")), std::system_error);
    EXPECT_FALSE(ran.load());
}

TEST(WorkerThread, OwnerStopsABlockedBodyThenJoins)
{
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    ParkingLot lot;
    WorkerThread thread(
        [&] {
            lot.parked();
            std::unique_lock lock(mutex);
            wake.wait(lock, [&] { return stopping; });
        },
        kWorkerStackBytes, QStringLiteral("parked"));
    ASSERT_TRUE(lot.waitForAll(1, std::chrono::seconds(10)));
    {
        const std::lock_guard lock(mutex);
        stopping = true;
    }
    wake.notify_one();
    thread.join();
    EXPECT_FALSE(thread.joinable());
}

TEST(ParkingLot, CountsEveryParkAndWaitsForTheRunningTotal)
{
    ParkingLot lot;
    EXPECT_FALSE(lot.waitForAll(1, std::chrono::milliseconds(0)));
    {
        WorkerThread first([&] { lot.parked(); }, kWorkerStackBytes, QStringLiteral("first"));
        WorkerThread second([&] { lot.parked(); }, kWorkerStackBytes, QStringLiteral("second"));
        EXPECT_TRUE(lot.waitForAll(2, std::chrono::seconds(10)));
    }
    EXPECT_EQ(lot.parkedCount(), 2);
    // A second round counts on from the first.
    WorkerThread again([&] { lot.parked(); }, kWorkerStackBytes, QStringLiteral("again"));
    EXPECT_TRUE(lot.waitForAll(3, std::chrono::seconds(10)));
    EXPECT_FALSE(lot.waitForAll(4, std::chrono::milliseconds(0)));
}

} // namespace platformtest
