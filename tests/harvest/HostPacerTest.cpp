/*
 * Exercises per-host pacing. RetryAfterDelay turns a Retry-After value into a delay, and
 * PacingHost reduces an address to the scheme, host and port key that pacing is kept under.
 * HostPacer hands out turns per key: begin starts a turn without waiting, while acquire waits out
 * pauses and limits and reports Granted, Cancelled or GivenUp. Each turn is closed by release,
 * whose Answer drives the pause, the rate and the refusal count that view and givenUpAfter expose.
 * RunPaced wraps one request callback in that cycle and retries its refusals.
 */
#include "harvest/HostPacer.h"
#include "tests/harvest/HarvestTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using harvesttest::SecondsSince;
using namespace std::chrono_literals;
using Answer = HostPacer::Answer;
using Turn = HostPacer::Turn;

namespace {

const QString kShop = QStringLiteral("http://shop.example:80");

// Millisecond bounds so the cases settle quickly: refusals without a usable Retry-After pause 100,
// 200, then 400 ms and stay at 400, and a readable Retry-After is held between 50 and 300 ms.
PacingRules FastRules()
{
    PacingRules rules;
    rules.firstPause = 100ms;
    rules.longestPause = 400ms;
    rules.shortestRetryAfter = 50ms;
    rules.longestRetryAfter = 300ms;
    return rules;
}

} // namespace

// Whole seconds become milliseconds, with blanks allowed around the digits, and the three
// HTTP-date forms give the time left until that moment: 30 seconds after now gives 30000 ms, and a
// past date gives 0. The empty value, a sign, a fraction or a word gives no delay, and a
// twenty-digit value is held at one day, 86400000 ms.
TEST(RetryAfterDelay, ReadsSecondsAndHttpDates)
{
    // A fixed now makes each HTTP-date case an exact difference that does not depend on the clock.
    const QDateTime now = QDateTime::fromString(QStringLiteral("2026-12-13T10:00:00Z"), Qt::ISODate);
    struct Case
    {
        const char* value;
        std::optional<std::chrono::milliseconds> delay;
    };
    const Case cases[] = {
        {"5", 5000ms},
        {" 0 ", 0ms},
        {"120", 120000ms},
        {"99999999999999999999", 86400000ms}, // huge: capped before any arithmetic
        {"Sun, 13 Dec 2026 10:00:30 GMT", 30000ms},
        {"Sunday, 13-Dec-26 10:01:00 GMT", 60000ms},
        {"Sun Dec 13 10:00:07 2026", 7000ms},
        {"Sun Dec  13 10:00:07 2026", 7000ms},
        {"Sat, 12 Dec 2026 10:00:00 GMT", 0ms}, // in the past: at once
        {"", std::nullopt},
        {"-3", std::nullopt},
        {"1.5", std::nullopt},
        {"soon", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(RetryAfterDelay(QByteArray(c.value), now), c.delay);
    }
}

// The key lower-cases the host, drops the path and query, and writes out the port, 80 for plain
// http when none is given; the scheme stays in the key, so http and https on one host are paced
// apart.
TEST(PacingHost, OneKeyPerSchemeHostAndPort)
{
    EXPECT_EQ(PacingHost(QStringLiteral("http://Shop.Example/a?b=1")),
              QStringLiteral("http://shop.example:80"));
    EXPECT_EQ(PacingHost(QStringLiteral("https://shop.example:443/x")),
              QStringLiteral("https://shop.example:443"));
    EXPECT_EQ(PacingHost(QStringLiteral("http://127.0.0.1:8123/s")), QStringLiteral("http://127.0.0.1:8123"));
    EXPECT_NE(PacingHost(QStringLiteral("http://shop.example/")),
              PacingHost(QStringLiteral("https://shop.example/")));
}

// A refusal pauses the host: its Retry-After within bounds, or a pause doubling up to the longest.
TEST(HostPacer, ARefusalPausesTheHostForItsRetryAfterOrADoublingPause)
{
    struct Case
    {
        const char* name;
        QByteArray retryAfter;
        int refusalsBefore;
        std::chrono::milliseconds pause;
    };
    // Worked from FastRules: with one refusal before, the measured one pauses 100 × 2 = 200 ms;
    // with four before, 100 × 2^4 = 1600 ms is held at 400. A Retry-After of 0 is raised to 50 ms,
    // 86400 s is held at 300 ms, and an unreadable value falls back to the first pause.
    const Case cases[] = {
        {"no Retry-After", {}, 0, 100ms},
        {"second refusal in a row", {}, 1, 200ms},
        {"third", {}, 2, 400ms},
        {"capped at the longest", {}, 4, 400ms},
        {"Retry-After below the shortest", "0", 0, 50ms},
        {"Retry-After in bounds", "0", 0, 50ms},
        {"huge Retry-After", "86400", 0, 300ms},
        {"unreadable Retry-After", "later", 0, 100ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostPacer pacer(FastRules());
        // Turns begun at once: only the refusals in a row count here, not their waits.
        for (int i = 0; i < c.refusalsBefore; ++i) {
            pacer.begin(kShop);
            pacer.release(kShop, Answer::Refused);
        }
        pacer.begin(kShop);
        const auto pause = pacer.release(kShop, Answer::Refused, c.retryAfter);
        EXPECT_LE(pause, c.pause);
        // The returned pause may fall up to 10 ms below the rule's value but never above it.
        EXPECT_GE(pause, c.pause - 10ms);
        // The measured refusal counts too, hence one more than those before it.
        EXPECT_EQ(pacer.view(kShop).refusals, c.refusalsBefore + 1);
    }
}

// Every worker waits out the pause; other hosts are not held up.
TEST(HostPacer, EveryWorkerWaitsOutThePauseOfItsHostOnly)
{
    HostPacer pacer(FastRules());
    ASSERT_EQ(pacer.acquire(kShop), Turn::Granted);
    pacer.release(kShop, Answer::Refused, "0.2"); // unreadable: the first pause, 100 ms
    const auto start = std::chrono::steady_clock::now();
    // A second host is granted within 50 ms while the first is paused, so a pause belongs to one
    // key only.
    ASSERT_EQ(pacer.acquire(QStringLiteral("http://other.example:80")), Turn::Granted);
    EXPECT_LT(SecondsSince(start), 0.05);
    std::vector<std::thread> workers;
    std::atomic<int> granted{0};
    // Four workers ask for the paused host together; each must wait for the pause to end, and each
    // closes its turn with an answer.
    for (int i = 0; i < 4; ++i)
        workers.emplace_back([&] {
            if (pacer.acquire(kShop) != Turn::Granted)
                return;
            ++granted;
            pacer.release(kShop, Answer::Read);
        });
    for (auto& w : workers)
        w.join();
    const double waited = SecondsSince(start);
    EXPECT_EQ(granted, 4);
    EXPECT_GE(waited, 0.09);
    EXPECT_LT(waited, 1.0);
}

// After a refusal the host's rate halves; answers raise it again, step by step, to full speed.
TEST(HostPacer, TheRateHalvesOnARefusalAndRisesBackWithAnswers)
{
    PacingRules rules = FastRules();
    rules.answersPerStep = 2;
    HostPacer pacer(rules);
    for (int i = 0; i < 4; ++i)
        pacer.begin(kShop); // four running at once
    // One of the four running turns is refused: allowed halves from the four seen running to 2,
    // and an interval between starts is set.
    pacer.release(kShop, Answer::Refused, "0");
    HostPacer::HostView view = pacer.view(kShop);
    EXPECT_EQ(view.allowed, 2);
    EXPECT_GT(view.interval, 0ms);
    EXPECT_EQ(view.mostRunning, 4);
    for (int i = 0; i < 3; ++i)
        pacer.release(kShop, Answer::Read);
    int steps = 0;
    // Each round is one answered turn; 500 rounds bound the loop should the interval never reach
    // zero.
    while (pacer.view(kShop).interval > 0ms && steps < 500) {
        pacer.begin(kShop);
        pacer.release(kShop, Answer::Read);
        ++steps;
    }
    EXPECT_EQ(pacer.view(kShop).interval, 0ms);
    EXPECT_GT(pacer.view(kShop).allowed, 2);
    // More than four rounds shows the rate climbs back in steps, not at the first answers.
    EXPECT_GT(steps, 4) << "back to full speed at once";
}

// A shop's own limits: never more connections at once, never less time between starts.
TEST(HostPacer, ShopLimitsHoldForEveryWorker)
{
    HostPacer pacer;
    // Default rules, plus the shop's own limits: two turns at once and at least 20 ms between
    // starts.
    pacer.setLimits(kShop, {2, 20ms});
    std::atomic<int> running{0};
    std::atomic<int> most{0};
    std::vector<std::thread> workers;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 6; ++i)
        workers.emplace_back([&] {
            for (int r = 0; r < 3; ++r) {
                ASSERT_EQ(pacer.acquire(kShop), Turn::Granted);
                const int now = ++running;
                int seen = most.load();
                // Raises most to now unless a larger value is already there; compare_exchange_weak
                // reloads seen on each failure, so the loop ends when the swap succeeds or now is
                // no longer larger.
                while (now > seen && !most.compare_exchange_weak(seen, now)) {
                }
                // Holding the turn for 5 ms makes any overlap of turns show in the count.
                std::this_thread::sleep_for(5ms);
                --running;
                pacer.release(kShop, Answer::Read);
            }
        });
    for (auto& w : workers)
        w.join();
    EXPECT_LE(most.load(), 2);
    EXPECT_LE(pacer.view(kShop).mostRunning, 2);
    EXPECT_GE(SecondsSince(start), 17 * 0.020); // 18 starts, 20 ms apart
}

// A stop ends every wait at once, however long the pause.
TEST(HostPacer, CancelEndsEveryWaitAtOnce)
{
    PacingRules rules;
    // The test relies on the 120 s Retry-After leaving the host paused past the 50 ms sleep and
    // the 0.5 s bound.
    HostPacer pacer(rules);
    pacer.begin(kShop);
    pacer.release(kShop, Answer::Refused, "120");
    std::atomic<int> cancelled{0};
    std::vector<std::thread> workers;
    for (int i = 0; i < 3; ++i)
        workers.emplace_back([&] {
            if (pacer.acquire(kShop) == Turn::Cancelled)
                ++cancelled;
        });
    // Gives the workers time to be inside acquire, so cancel ends waits already under way.
    std::this_thread::sleep_for(50ms);
    const auto start = std::chrono::steady_clock::now();
    pacer.cancel();
    for (auto& w : workers)
        w.join();
    EXPECT_LT(SecondsSince(start), 0.5);
    EXPECT_EQ(cancelled, 3);
    // The stop holds for every host and for later calls too.
    EXPECT_EQ(pacer.acquire(QStringLiteral("http://other.example:80")), Turn::Cancelled);
}

// Retries run within the rules: at most maxTries, and within the retry window only.
TEST(RunPaced, AsksAgainAfterRefusalsWithinTheTriesAndTheWindow)
{
    // RunPaced returns how many times it called the request, which reports Read or Refused and may
    // set the Retry-After for the next pause.
    struct Case
    {
        const char* name;
        int refusals;                     // refusals before the shop answers
        std::chrono::milliseconds window; // 0: unbounded
        QByteArray retryAfter;
        int tries;
    };
    // Never answering stops at three tries under these rules. A 120 s Retry-After lies beyond a 1
    // s window, so no retry is made. In a 150 ms window the first 100 ms pause fits but the next,
    // doubled to 200 ms, does not, giving two tries.
    const Case cases[] = {
        {"answers at once", 0, 0ms, {}, 1},
        {"answers the second time", 1, 0ms, {}, 2},
        {"answers the third time", 2, 0ms, {}, 3},
        {"never answers: three tries", 10, 0ms, {}, 3},
        {"pause beyond the window: no retry", 10, 1000ms, "120", 1},
        {"window for one retry", 10, 150ms, {}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PacingRules rules = FastRules();
        rules.firstPause = 100ms;
        // Raised so a 120 s Retry-After is not held at 300 ms, leaving the window to decide.
        rules.longestRetryAfter = 120000ms;
        rules.retryWindow = c.window;
        HostPacer pacer(rules);
        int asked = 0;
        const auto start = std::chrono::steady_clock::now();
        const int tries =
            RunPaced(&pacer, QStringLiteral("http://shop.example/p"), [&](QByteArray& retryAfter) {
                ++asked;
                retryAfter = c.retryAfter;
                return asked > c.refusals ? Answer::Read : Answer::Refused;
            });
        EXPECT_EQ(tries, c.tries);
        EXPECT_EQ(asked, c.tries);
        EXPECT_LT(SecondsSince(start), 1.5);
    }
}

// A shop that keeps refusing is given up: after N refusals in a row at the rate it set, or once its
// pauses in a row would outlast the longest wait. Refusals of requests sent before a slow-down
// count once, and an answer read starts again.
TEST(HostPacer, AShopRefusingTooLongIsGivenUp)
{
    struct Case
    {
        const char* name;
        QList<Answer> answers; // released one after another, each begun at once before
        int stale;             // requests begun together before these, refused afterwards
        QByteArray retryAfter;
        int givenUpAfter;
    };
    // A Read between refusals resets the count, while a NoAnswer leaves it unchanged. Six refusals
    // of requests sent together count as one slow-down. A Retry-After of 86400 s, held at 300 ms,
    // exceeds the 250 ms longest wait, so the host is given up after one refusal.
    const Case cases[] = {
        {"three in a row", {Answer::Refused, Answer::Refused, Answer::Refused}, 0, "0", 3},
        {"two in a row", {Answer::Refused, Answer::Refused}, 0, "0", 0},
        {"an answer between", {Answer::Refused, Answer::Refused, Answer::Read, Answer::Refused}, 0, "0", 0},
        {"no answer keeps the count",
         {Answer::Refused, Answer::NoAnswer, Answer::Refused, Answer::Refused},
         0,
         "0",
         3},
        {"sent together: one slow-down", {}, 6, "0", 0},
        {"a pause beyond the longest wait", {Answer::Refused}, 0, "86400", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PacingRules rules = FastRules();
        rules.refusalsToGiveUp = 3;
        rules.longestRefusedWait = 250ms;
        HostPacer pacer(rules);
        // Passed as the send time of the stale requests, so all six predate the slow-down that the
        // first of their refusals starts.
        const auto sentTogether = HostPacer::Clock::now();
        for (int i = 0; i < c.stale; ++i)
            pacer.begin(kShop);
        for (int i = 0; i < c.stale; ++i)
            pacer.release(kShop, Answer::Refused, c.retryAfter, QDateTime::currentDateTimeUtc(),
                          sentTogether);
        for (const Answer answer : c.answers) {
            pacer.begin(kShop);
            pacer.release(kShop, answer, c.retryAfter);
        }
        EXPECT_EQ(pacer.givenUpAfter(kShop), c.givenUpAfter);
        // With a deadline a second ahead, a given-up host answers GivenUp instead of waiting; the
        // other cases' 50 ms pause ends inside it, giving Granted.
        EXPECT_EQ(pacer.acquire(kShop, HostPacer::Clock::now() + 1s),
                  c.givenUpAfter > 0 ? Turn::GivenUp : Turn::Granted);
        EXPECT_EQ(pacer.givenUpAfter(QStringLiteral("http://other.example:80")), 0)
            << "other shops are asked";
    }

    PacingRules never = FastRules();
    // Zero turns giving up off: twenty refusals with day-long Retry-After values still leave the
    // count at 0.
    never.refusalsToGiveUp = 0;
    HostPacer pacer(never);
    for (int i = 0; i < 20; ++i) {
        pacer.begin(kShop);
        pacer.release(kShop, Answer::Refused, "86400");
    }
    EXPECT_EQ(pacer.givenUpAfter(kShop), 0);
}
