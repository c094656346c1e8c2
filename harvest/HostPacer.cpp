#include "harvest/HostPacer.h"

#include <QLocale>
#include <QTimeZone>
#include <QUrl>

#include <algorithm>

using std::chrono::milliseconds;

namespace {

// Below this the adaptive interval is dropped: the host is back to full speed.
constexpr milliseconds kSmallestInterval{5};
// The first interval a refusal imposes on a host that had none.
constexpr milliseconds kFirstInterval{10};
// Longest single wait, so a clock jump or a lost wake-up never stalls a worker for long.
constexpr milliseconds kLongestWait{500};

milliseconds Clamp(milliseconds value, milliseconds low, milliseconds high)
{
    return std::min(std::max(value, low), high);
}

} // namespace

struct HostPacer::Host
{
    ShopLimits limits;
    int running = 0;
    int mostRunning = 0;
    int allowed = 0; // 0: not slowed
    milliseconds interval{0};
    // The interval at which the host last refused; the rate rises back towards it slowly.
    milliseconds refusedAt{0};
    Clock::time_point lastStart{};
    Clock::time_point lastCut{}; // when the rate was last cut
    Clock::time_point pausedUntil{};
    int refusalsInARow = 0;
    int cutsInARow = 0;                     // refusals in a row at the rate in force when sent
    Clock::time_point firstRefusalInARow{}; // when the refusals in a row began
    int givenUpAfter = 0;                   // > 0: not asked any more
    int refusals = 0;
    int answers = 0; // answers since the rate last changed

    milliseconds intervalInForce() const { return std::max(limits.minInterval, interval); }
    int capInForce() const
    {
        int cap = limits.maxConnections > 0 ? limits.maxConnections : 0;
        if (allowed > 0)
            cap = cap > 0 ? std::min(cap, allowed) : allowed;
        return cap;
    }
};

HostPacer::HostPacer(const PacingRules& rules) : m_rules(rules), m_created(Clock::now())
{
    m_rules.maxTries = std::max(1, m_rules.maxTries);
    m_rules.answersPerStep = std::max(1, m_rules.answersPerStep);
}

HostPacer::Host& HostPacer::host(const QString& key)
{
    std::shared_ptr<Host>& h = m_hosts[key];
    if (!h)
        h = std::make_shared<Host>();
    return *h;
}

void HostPacer::setLimits(const QString& key, const ShopLimits& limits)
{
    std::lock_guard lock(m_mutex);
    host(key).limits = limits;
    m_changed.notify_all();
}

HostPacer::Turn HostPacer::acquire(const QString& key, std::optional<Clock::time_point> giveUpAt)
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (m_cancelled)
            return Turn::Cancelled;
        Host& h = host(key);
        if (h.givenUpAfter > 0)
            return Turn::GivenUp;
        const auto now = Clock::now();
        const int cap = h.capInForce();
        const bool slotFree = cap == 0 || h.running < cap;
        const Clock::time_point readyAt = std::max(h.pausedUntil, h.lastStart + h.intervalInForce());
        if (slotFree && now >= readyAt) {
            ++h.running;
            h.mostRunning = std::max(h.mostRunning, h.running);
            h.lastStart = now;
            return Turn::Granted;
        }
        if (giveUpAt && (now >= *giveUpAt || (slotFree && readyAt > *giveUpAt)))
            return Turn::TooLate;
        Clock::time_point wakeAt = now + kLongestWait;
        if (slotFree)
            wakeAt = std::min(wakeAt, readyAt);
        if (giveUpAt)
            wakeAt = std::min(wakeAt, *giveUpAt);
        m_changed.wait_until(lock, wakeAt);
    }
}

void HostPacer::begin(const QString& key)
{
    std::lock_guard lock(m_mutex);
    Host& h = host(key);
    ++h.running;
    h.mostRunning = std::max(h.mostRunning, h.running);
    h.lastStart = Clock::now();
}

std::chrono::milliseconds HostPacer::release(const QString& key, Answer answer, const QByteArray& retryAfter,
                                             const QDateTime& now, std::optional<Clock::time_point> startedAt)
{
    std::lock_guard lock(m_mutex);
    Host& h = host(key);
    h.running = std::max(0, h.running - 1);
    const auto steadyNow = Clock::now();
    if (answer == Answer::Refused) {
        ++h.refusals;
        if (h.refusalsInARow++ == 0)
            h.firstRefusalInARow = steadyNow;
        milliseconds pause;
        if (const auto asked = RetryAfterDelay(retryAfter, now)) {
            pause = Clamp(*asked, m_rules.shortestRetryAfter, m_rules.longestRetryAfter);
        } else {
            pause = m_rules.firstPause;
            for (int i = 1; i < h.refusalsInARow && pause < m_rules.longestPause; ++i)
                pause *= 2;
            pause = std::min(pause, m_rules.longestPause);
        }
        h.pausedUntil = std::max(h.pausedUntil, steadyNow + pause);
        // Half the rate: half the connections that were running, twice the interval; once for
        // the requests sent at the same rate.
        if (!startedAt || *startedAt >= h.lastCut) {
            const int wasRunning = h.allowed > 0 ? h.allowed : h.running + 1;
            h.allowed = std::max(1, wasRunning / 2);
            h.refusedAt = std::max(h.interval, kFirstInterval);
            h.interval = std::min(std::max(h.interval * 2, kFirstInterval), m_rules.longestInterval);
            h.lastCut = steadyNow;
            ++h.cutsInARow;
        } else if (h.allowed > 1) {
            // Sent at the old rate, yet one more the shop could not serve: halving alone falls
            // too slowly when many threads meet a slow shop.
            --h.allowed;
        }
        h.answers = 0;
        if (m_rules.refusalsToGiveUp > 0 &&
            (h.cutsInARow >= m_rules.refusalsToGiveUp ||
             h.pausedUntil - h.firstRefusalInARow > m_rules.longestRefusedWait))
            h.givenUpAfter = h.refusalsInARow;
    } else if (answer == Answer::Read) {
        h.refusalsInARow = 0;
        h.cutsInARow = 0;
        if ((h.allowed > 0 || h.interval > milliseconds(0)) && ++h.answers >= m_rules.answersPerStep) {
            h.answers = 0;
            if (h.allowed > 0)
                ++h.allowed;
            // Down by a tenth, but slowly past the interval that was refused last.
            milliseconds next = h.interval - std::max(h.interval / 10, milliseconds(1));
            if (next < h.refusedAt * 11 / 10) {
                h.refusedAt = h.refusedAt * 19 / 20;
                next = std::max(next, h.refusedAt * 11 / 10);
            }
            h.interval = next < kSmallestInterval ? milliseconds(0) : next;
            if (h.interval == milliseconds(0) && h.allowed > 64)
                h.allowed = 0;
        }
    }
    m_changed.notify_all();
    return steadyNow < h.pausedUntil ? std::chrono::ceil<milliseconds>(h.pausedUntil - steadyNow)
                                     : milliseconds(0);
}

bool HostPacer::wasSentBeforeLastCut(const QString& key, Clock::time_point startedAt) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_hosts.constFind(key);
    return it != m_hosts.constEnd() && startedAt < (*it)->lastCut;
}

int HostPacer::givenUpAfter(const QString& key) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_hosts.constFind(key);
    return it == m_hosts.constEnd() ? 0 : (*it)->givenUpAfter;
}

std::chrono::milliseconds HostPacer::pauseLeft(const QString& key) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_hosts.constFind(key);
    const auto now = Clock::now();
    if (it == m_hosts.constEnd() || (*it)->pausedUntil <= now)
        return milliseconds(0);
    return std::chrono::ceil<milliseconds>((*it)->pausedUntil - now);
}

void HostPacer::cancel()
{
    std::lock_guard lock(m_mutex);
    m_cancelled = true;
    m_changed.notify_all();
}

bool HostPacer::isCancelled() const
{
    std::lock_guard lock(m_mutex);
    return m_cancelled;
}

std::optional<HostPacer::Clock::time_point> HostPacer::retryDeadline() const
{
    if (m_rules.retryWindow <= milliseconds(0))
        return std::nullopt;
    return m_created + m_rules.retryWindow;
}

HostPacer::HostView HostPacer::view(const QString& key) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_hosts.constFind(key);
    if (it == m_hosts.constEnd())
        return {};
    const Host& h = **it;
    return {h.running, h.mostRunning, h.allowed, h.intervalInForce(), h.refusals};
}

QString PacingHost(const QString& address)
{
    const QUrl url(address);
    const QString scheme = url.scheme().toLower();
    const int defaultPort = scheme == QLatin1String("https") ? 443 : 80;
    return scheme + QStringLiteral("://") + url.host().toLower() + QLatin1Char(':') +
           QString::number(url.port(defaultPort));
}

std::optional<milliseconds> RetryAfterDelay(const QByteArray& value, const QDateTime& now)
{
    const QByteArray text = value.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    if (std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        // Anything beyond a day is clamped by the caller anyway; this keeps the sum from overflowing.
        const qlonglong seconds = text.size() > 9 ? 86400 : text.toLongLong();
        return milliseconds(std::min<qlonglong>(seconds, 86400) * 1000);
    }
    const QString date = QString::fromLatin1(text).simplified();
    const QLocale c = QLocale::c();
    // The preferred form ("Sun, 06 Nov 1994 08:49:37 GMT"), RFC 850 ("Sunday, 06-Nov-94 08:49:37
    // GMT") and asctime ("Sun Nov 6 08:49:37 1994"); all in GMT.
    // The weekday is left out: it says nothing the date does not, and a two-digit year would be
    // read in the wrong century against it.
    const QString afterComma = date.section(QLatin1Char(','), 1).trimmed();
    QDateTime at = c.toDateTime(afterComma, QStringLiteral("dd MMM yyyy HH:mm:ss 'GMT'"));
    if (!at.isValid()) {
        at = c.toDateTime(afterComma, QStringLiteral("dd-MMM-yy HH:mm:ss 'GMT'"));
        if (at.isValid() && at.date().year() < 1970)
            at = at.addYears(100);
    }
    if (!at.isValid())
        at = c.toDateTime(date.section(QLatin1Char(' '), 1), QStringLiteral("MMM d HH:mm:ss yyyy"));
    if (at.isValid())
        at = QDateTime(at.date(), at.time(), QTimeZone::utc());
    if (!at.isValid())
        return std::nullopt;
    const qint64 ms = now.msecsTo(at);
    return milliseconds(std::max<qint64>(0, ms));
}

int RunPaced(HostPacer* paced, const QString& address,
             const std::function<HostPacer::Answer(QByteArray& retryAfter)>& attempt)
{
    if (!paced) {
        QByteArray ignored;
        attempt(ignored);
        return 1;
    }
    HostPacer& pacer = *paced;
    const QString key = PacingHost(address);
    int tries = 0;
    // Refusals of requests sent before the shop's rate was cut are the old rate's, not this
    // row's: they use up no try, within a bound.
    int counted = 0;
    while (counted < pacer.rules().maxTries && tries < 3 * pacer.rules().maxTries) {
        // Retries only within the run's retry window; a first try that the window would not let
        // start is made at once, so every row is asked at least once.
        const HostPacer::Turn turn = pacer.acquire(key, pacer.retryDeadline());
        if (turn == HostPacer::Turn::GivenUp)
            break;
        if (turn == HostPacer::Turn::TooLate && tries == 0)
            pacer.begin(key);
        else if (turn != HostPacer::Turn::Granted)
            break;
        ++tries;
        const auto startedAt = HostPacer::Clock::now();
        QByteArray retryAfter;
        HostPacer::Answer answer = HostPacer::Answer::NoAnswer;
        try {
            answer = attempt(retryAfter);
        } catch (...) {
            pacer.release(key, HostPacer::Answer::NoAnswer);
            throw;
        }
        const bool atOldRate = pacer.wasSentBeforeLastCut(key, startedAt);
        pacer.release(key, answer, retryAfter, QDateTime::currentDateTimeUtc(), startedAt);
        if (answer != HostPacer::Answer::Refused)
            break;
        if (!atOldRate)
            ++counted;
    }
    return tries;
}
