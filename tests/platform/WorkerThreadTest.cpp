/*
 * Tests that WorkerThread runs a body on a separate thread with the stack size and name it is
 * given. Construction starts the thread. If the stack cannot be had, construction throws
 * std::system_error and the body never runs. join may be called more than once, and the destructor
 * joins. The last test shows the handshake an owner uses to stop a body that waits on a condition
 * variable, before joining it.
 */
#include "platform/WorkerThread.h"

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
    // Linux thread names hold at most 15 bytes plus the terminator, so PR_GET_NAME needs a 16-byte
    // buffer.
    std::array<char, 16> name{};
    WorkerThread thread(
        [&] {
            bodyThread = std::this_thread::get_id();
            prctl(PR_GET_NAME, name.data());
        },
        kWorkerStackBytes, QStringLiteral("a name longer than fifteen bytes"));
    // The thread stays joinable until the first join.
    EXPECT_TRUE(thread.joinable());
    thread.join();
    thread.join(); // idempotent
    EXPECT_FALSE(thread.joinable());
    EXPECT_NE(bodyThread, std::this_thread::get_id());
    // The 32-byte name is cut to its first 15 bytes.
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
                // volatile keeps the compiler from dropping the 192 KiB array, so it really takes
                // stack. Writing both ends touches its whole extent.
                volatile uint8_t block[kSize];
                block[0] = 0;
                block[kSize - 1] = 1;
                sum = block[0] + block[kSize - 1];
            },
            kWorkerStackBytes, QStringLiteral("stack"));
    } // the destructor joins
    // 0 + 1 shows the body ran to its end.
    EXPECT_EQ(sum.load(), 1);
}

TEST(WorkerThread, AStackTheSystemCannotGiveIsReportedAndNothingRuns)
{
    std::atomic<bool> ran{false};
    // A quarter of the address range is a stack the system cannot map, so the constructor must
    // throw before running anything.
    const std::size_t huge = std::numeric_limits<std::size_t>::max() / 4;
    EXPECT_THROW(WorkerThread([&] { ran = true; }, huge, QStringLiteral("huge")), std::system_error);
    EXPECT_FALSE(ran.load());
}

TEST(WorkerThread, OwnerStopsABlockedBodyThenJoins)
{
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    bool waiting = false;
    WorkerThread thread(
        [&] {
            std::unique_lock lock(mutex);
            waiting = true;
            wake.notify_all();
            // The body announces it is parked and then sleeps until stopping is set. The owner
            // therefore knows the body is blocked before it asks it to stop.
            wake.wait(lock, [&] { return stopping; });
        },
        kWorkerStackBytes, QStringLiteral("parked"));
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(wake.wait_for(lock, std::chrono::seconds(10), [&] { return waiting; }));
    }
    {
        // stopping is set under the mutex, so the body cannot test it and then miss the notify
        // that follows.
        const std::lock_guard lock(mutex);
        stopping = true;
    }
    wake.notify_one();
    thread.join();
    EXPECT_FALSE(thread.joinable());
}

} // namespace platformtest
