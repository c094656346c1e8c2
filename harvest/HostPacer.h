#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// Limits a deployment may set per shop; 0 means no limit beyond the run's own threads.
struct ShopLimits
{
    int maxConnections = 0;
    std::chrono::milliseconds minInterval{0};
};

// How a run treats shops that refuse ("not now": 403, 408, 429, 502, 503, 504).
struct PacingRules
{
    // Requests per row at most, the first included.
    int maxTries = 3;
    // Pause after a refusal without a usable Retry-After; doubles with each refusal in a row.
    std::chrono::milliseconds firstPause{2000};
    std::chrono::milliseconds longestPause{60000};
    // A Retry-After is obeyed within these bounds.
    std::chrono::milliseconds shortestRetryAfter{1000};
    std::chrono::milliseconds longestRetryAfter{120000};
    // Answers in a row after which a slowed-down shop is allowed one step more.
    int answersPerStep = 10;
    // The slowest a refusing shop is asked between its pauses: one request in this interval.
    std::chrono::milliseconds longestInterval{2000};
    // Retries only while they can start within this time from the pacer's creation; 0: no bound.
    // The comparison holds its window, so it bounds the extra wait this way.
    std::chrono::milliseconds retryWindow{0};
    // A shop that keeps refusing is not asked any more in this run: after this many refusals in a
    // row at the rate it set (refusals of requests sent before the last slow-down are not counted),
    // or when the refusals since its last answer would keep the run waiting longer than
    // longestRefusedWait. An answer read starts both again. 0: never.
    int refusalsToGiveUp = 10;
    std::chrono::milliseconds longestRefusedWait{180000};
};

// One pacer per run, shared by all its workers: per shop host it lets requests start only while
// the host is not paused, fewer than its connection limit are running and its minimum interval
// since the last start has passed. A refusal pauses the host (its Retry-After, or a doubling pause)
// and halves its rate (connections and interval); answers raise the rate again step by step, never
// beyond the shop's own limits. A host that never refuses is never slowed down.
//
// Threads: every member may be called from any thread. Waits wake at once on cancel().
class HostPacer
{
public:
    using Clock = std::chrono::steady_clock;

    explicit HostPacer(const PacingRules& rules = {});
    HostPacer(const HostPacer&) = delete;
    HostPacer& operator=(const HostPacer&) = delete;

    const PacingRules& rules() const { return m_rules; }
    // Limits for one host key (see PacingHost); replaces earlier ones.
    void setLimits(const QString& host, const ShopLimits& limits);

    enum class Turn { Granted, Cancelled, TooLate, GivenUp };
    // Waits for a turn at the host. TooLate when the turn cannot begin before 'giveUpAt'; GivenUp
    // once the host refused too long (see PacingRules::refusalsToGiveUp).
    Turn acquire(const QString& host, std::optional<Clock::time_point> giveUpAt = std::nullopt);

    // Starts a turn at once, whatever the host's state (a request that cannot wait).
    void begin(const QString& host);

    enum class Answer { Read, Refused, NoAnswer };
    // Ends a granted turn. A refusal pauses the host for 'retryAfter' (the response's header, read
    // against 'now') or the doubling pause; returns the pause now in force (0 when none).
    // Refusals of requests that began before the rate was last cut were sent at the old rate and
    // cut it no further ('startedAt': when the turn was granted).
    std::chrono::milliseconds release(const QString& host, Answer answer, const QByteArray& retryAfter = {},
                                      const QDateTime& now = QDateTime::currentDateTimeUtc(),
                                      std::optional<Clock::time_point> startedAt = std::nullopt);

    // True when the host's rate was cut after 'startedAt': a request begun then was sent at the old rate.
    bool wasSentBeforeLastCut(const QString& host, Clock::time_point startedAt) const;
    // Requests the host refused in a row when the run gave it up; 0 while it is still asked.
    int givenUpAfter(const QString& host) const;
    // How long the host's pause still lasts; 0 when it is not paused.
    std::chrono::milliseconds pauseLeft(const QString& host) const;

    // Every waiting and later acquire() returns Cancelled (a run that stops).
    void cancel();
    bool isCancelled() const;

    // When retries must have begun, or nothing when unbounded.
    std::optional<Clock::time_point> retryDeadline() const;

    // What a host looks like now (tests and reports).
    struct HostView
    {
        int running = 0;
        int mostRunning = 0;                   // most requests that ran at once
        int allowed = 0;                       // connections allowed by the adaptive rate, 0: not slowed
        std::chrono::milliseconds interval{0}; // minimum interval in force
        int refusals = 0;                      // refusals so far
    };
    HostView view(const QString& host) const;

private:
    struct Host;
    Host& host(const QString& key);

    PacingRules m_rules;
    Clock::time_point m_created;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    QHash<QString, std::shared_ptr<Host>> m_hosts;
    bool m_cancelled = false;
};

// The pacing key of an address: lower-case scheme, host and port ("http://shop.example:80").
QString PacingHost(const QString& address);

// A Retry-After value as a delay: whole seconds, or an HTTP date (IMF-fixdate, RFC 850 or asctime)
// against 'now'. Nothing when the value is missing or unreadable; a date in the past gives 0.
std::optional<std::chrono::milliseconds> RetryAfterDelay(const QByteArray& value, const QDateTime& now);

// Runs 'attempt' in turns of the pacer for 'address', asking again after refusals as the rules
// allow (a refusal of a request sent before the shop's rate was cut uses up no try, up to three
// times maxTries requests in all); without a pacer once, at once. Returns the number of attempts made; 0 when
// the pacer was cancelled, or had given the host up, before the first.
int RunPaced(HostPacer* pacer, const QString& address,
             const std::function<HostPacer::Answer(QByteArray& retryAfter)>& attempt);
