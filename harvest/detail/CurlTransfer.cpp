/*
 * Wraps one libcurl easy handle in its own multi handle and drives it only when the caller asks,
 * so body bytes are pulled in blocks from the calling thread with deadlines the caller chooses.
 * The constructor configures the handle from a TransferSetup, taking it from a HandlePool when one
 * is given. The static callbacks fill the status, the header list and a buffer of unread body
 * bytes. pump runs libcurl until a caller-given condition holds and applies the stall limit
 * itself; open, available, read and readAll are conditions over pump. Process-wide libcurl
 * initialisation and a TLS-session share with one mutex per lock kind are created once and kept.
 */
#include "harvest/detail/CurlTransfer.h"

#include <algorithm>
#include <array>
#include <mutex>

namespace harvest::detail {

void EnsureCurlInitialised()
{
    static std::once_flag once;
    // Runs exactly once even when several threads create transfers at the same time; the return
    // code of curl_global_init is not kept.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CURLSH* ProcessTlsSessions()
{
    struct Sessions
    {
        CURLSH* share = nullptr;
        // One mutex per curl_lock_data kind, indexed by the value libcurl passes to the lock and
        // unlock callbacks.
        std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
    };
    // Never destroyed: transfers may still run while the process exits.
    static Sessions* sessions = [] {
        EnsureCurlInitialised();
        auto* s = new Sessions;
        s->share = curl_share_init();
        // When curl_share_init fails, the object is still kept and a null share is returned to
        // every caller.
        if (s->share) {
            curl_share_setopt(
                s->share, CURLSHOPT_LOCKFUNC, +[](CURL*, curl_lock_data data, curl_lock_access, void* self) {
                    static_cast<Sessions*>(self)->locks[static_cast<size_t>(data)].lock();
                });
            curl_share_setopt(
                s->share, CURLSHOPT_UNLOCKFUNC, +[](CURL*, curl_lock_data data, void* self) {
                    static_cast<Sessions*>(self)->locks[static_cast<size_t>(data)].unlock();
                });
            curl_share_setopt(s->share, CURLSHOPT_USERDATA, s);
            // Only TLS sessions are shared; the callbacks find their mutexes through the user data
            // set just before.
            curl_share_setopt(s->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        }
        return s;
    }();
    return sessions->share;
}

namespace {

// Longest single wait inside libcurl; its own timers still fire on time.
constexpr int kMaxPollMs = 1000;

long WholeSecondsAtLeastOne(std::chrono::milliseconds ms)
{
    // Rounds up to whole seconds, never below one: 1500 ms gives 2, 0 ms gives 1.
    return std::max<long>(1, static_cast<long>((ms.count() + 999) / 1000));
}

} // namespace

HandlePool::~HandlePool()
{
    // Only idle pairs are closed here; a pair held by a live transfer is not in the list.
    for (auto [multi, easy] : m_idle) {
        curl_easy_cleanup(easy);
        curl_multi_cleanup(multi);
    }
}

std::pair<CURLM*, CURL*> HandlePool::take()
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_idle.empty()) {
            const auto pair = m_idle.back();
            m_idle.pop_back();
            return pair;
        }
    }
    // Created outside the lock; either pointer may be null.
    return {curl_multi_init(), curl_easy_init()};
}

void HandlePool::give(CURLM* multi, CURL* easy)
{
    // Enough for every worker of a run; beyond that the handles close.
    constexpr size_t kMostIdle = 128;
    {
        std::lock_guard lock(m_mutex);
        if (m_idle.size() < kMostIdle) {
            curl_easy_reset(easy); // keeps the connections, sessions and caches
            m_idle.emplace_back(multi, easy);
            return;
        }
    }
    // Pool full: the pair is closed instead, outside the lock.
    curl_easy_cleanup(easy);
    curl_multi_cleanup(multi);
}

CurlTransfer::CurlTransfer(const TransferSetup& setup, std::shared_ptr<void> keepAlive)
    : m_keepAlive(std::move(keepAlive)), m_pool(setup.pool), m_follow(setup.followRedirects),
      m_maxBody(setup.limits.maxBodyBytes),
      m_stall(std::max(setup.limits.stallTimeout, std::chrono::milliseconds(1)))
{
    EnsureCurlInitialised();
    if (m_pool) {
        std::tie(m_multi, m_easy) = m_pool->take();
    } else {
        m_easy = curl_easy_init();
        m_multi = curl_multi_init();
    }
    // A handle that could not be made leaves the transfer finished as CURLE_FAILED_INIT, so
    // failed() is true and every later pump returns at once.
    if (!m_easy || !m_multi) {
        m_done = true;
        m_result = CURLE_FAILED_INIT;
        return;
    }
    const TransferLimits& limits = setup.limits;
    curl_easy_setopt(m_easy, CURLOPT_URL, setup.url.constData());
    curl_easy_setopt(m_easy, CURLOPT_NOSIGNAL, 1L);
    // libcurl writes its message into the member buffer, which errorText reads after a failure.
    curl_easy_setopt(m_easy, CURLOPT_ERRORBUFFER, m_errorBuffer);
    curl_easy_setopt(m_easy, CURLOPT_WRITEFUNCTION, &CurlTransfer::onBody);
    curl_easy_setopt(m_easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(m_easy, CURLOPT_HEADERFUNCTION, &CurlTransfer::onHeader);
    curl_easy_setopt(m_easy, CURLOPT_HEADERDATA, this);
    // onConnected marks the moment the connection is ready, which starts pump's stall clock.
    curl_easy_setopt(m_easy, CURLOPT_PREREQFUNCTION, &CurlTransfer::onConnected);
    curl_easy_setopt(m_easy, CURLOPT_PREREQDATA, this);
    // Pages may redirect anywhere; never to file:// or other schemes.
    curl_easy_setopt(m_easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(m_easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(m_easy, CURLOPT_FOLLOWLOCATION, setup.followRedirects ? 1L : 0L);
    if (setup.followRedirects) {
        // The redirect limit and the automatic Referer apply only when redirects are followed.
        curl_easy_setopt(m_easy, CURLOPT_MAXREDIRS, limits.maxRedirects);
        curl_easy_setopt(m_easy, CURLOPT_AUTOREFERER, 1L);
    }
    curl_easy_setopt(m_easy, CURLOPT_HTTP_VERSION,
                     static_cast<long>(setup.allowHttp2 ? CURL_HTTP_VERSION_2TLS : CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(m_easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connectTimeout.count()));
    // Besides pump's own stall check, libcurl aborts when fewer than 1 byte per second arrives for
    // the rounded-up stall time.
    curl_easy_setopt(m_easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(m_easy, CURLOPT_LOW_SPEED_TIME, WholeSecondsAtLeastOne(limits.stallTimeout));
    // A zero or negative total timeout sets none.
    if (limits.transferTimeout.count() > 0)
        curl_easy_setopt(m_easy, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.transferTimeout.count()));
    // libcurl checks a declared length against this; onBody checks the bytes actually received.
    if (limits.maxBodyBytes > 0)
        curl_easy_setopt(m_easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBodyBytes));
    if (!limits.caFile.isEmpty())
        curl_easy_setopt(m_easy, CURLOPT_CAINFO, limits.caFile.toLocal8Bit().constData());
    if (!setup.userAgent.isEmpty())
        curl_easy_setopt(m_easy, CURLOPT_USERAGENT, setup.userAgent.constData());

    for (const QByteArray& line : setup.headerLines)
        m_headerList = curl_slist_append(m_headerList, line.constData());
    // No "Expect: 100-continue" round trip before a body.
    m_headerList = curl_slist_append(m_headerList, "Expect:");
    curl_easy_setopt(m_easy, CURLOPT_HTTPHEADER, m_headerList);

    if (setup.body) {
        // The size is set before COPYPOSTFIELDS so libcurl copies exactly that many bytes, zero
        // bytes included, instead of reading up to a terminating zero.
        curl_easy_setopt(m_easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(setup.body->size()));
        curl_easy_setopt(m_easy, CURLOPT_COPYPOSTFIELDS, setup.body->constData());
    }
    if (!setup.method.isEmpty())
        curl_easy_setopt(m_easy, CURLOPT_CUSTOMREQUEST, setup.method.constData());
    if (setup.freshConnection) {
        curl_easy_setopt(m_easy, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(m_easy, CURLOPT_FORBID_REUSE, 1L);
    }
    if (!setup.useEnvironmentProxy)
        curl_easy_setopt(m_easy, CURLOPT_PROXY, "");
    if (setup.keepAlive10s) {
        curl_easy_setopt(m_easy, CURLOPT_TCP_KEEPALIVE, 1L);
        curl_easy_setopt(m_easy, CURLOPT_TCP_KEEPIDLE, 10L);
        curl_easy_setopt(m_easy, CURLOPT_TCP_KEEPINTVL, 10L);
    }
    if (setup.share) {
        curl_easy_setopt(m_easy, CURLOPT_SHARE, setup.share);
        if (setup.cookies)
            curl_easy_setopt(m_easy, CURLOPT_COOKIEFILE, ""); // cookie engine on, nothing read from disk
    }
    // A handle that cannot join its multi handle ends the transfer as failed before any traffic.
    if (curl_multi_add_handle(m_multi, m_easy) != CURLM_OK) {
        m_done = true;
        m_result = CURLE_FAILED_INIT;
    }
}

CurlTransfer::~CurlTransfer()
{
    // The easy handle leaves its multi handle first, as HandlePool::give expects.
    if (m_multi && m_easy)
        curl_multi_remove_handle(m_multi, m_easy);
    if (m_pool && m_multi && m_easy) {
        // A connection left mid-body is closed by libcurl; a finished one stays open for the next.
        m_pool->give(m_multi, m_easy);
    } else {
        if (m_easy)
            curl_easy_cleanup(m_easy);
        if (m_multi)
            curl_multi_cleanup(m_multi);
    }
    // Freed last: a pooled handle was reset in give and a closed one is gone, so neither still
    // points at the list.
    curl_slist_free_all(m_headerList);
}

int CurlTransfer::onConnected(void* self, char*, char*, int, int)
{
    auto* t = static_cast<CurlTransfer*>(self);
    // From here pump applies the stall limit; before this only the connect timeout bounds the
    // wait.
    t->m_connected = true;
    t->m_lastProgress = std::chrono::steady_clock::now();
    return CURL_PREREQFUNC_OK;
}

size_t CurlTransfer::onBody(char* data, size_t size, size_t count, void* self)
{
    auto* t = static_cast<CurlTransfer*>(self);
    t->m_lastProgress = std::chrono::steady_clock::now();
    const size_t n = size * count;
    // Bytes are counted before the check, so the block that crosses the cap is discarded.
    t->m_bodyTotal += static_cast<qint64>(n);
    // Chunked bodies carry no length for MAXFILESIZE to check, so the cap is enforced here.
    if (t->m_maxBody > 0 && t->m_bodyTotal > t->m_maxBody) {
        t->m_overCap = true;
        // Returning fewer bytes than given makes libcurl abort with a write error; errorText
        // reports the cap instead.
        return 0;
    }
    // A body byte means the final headers have ended, even when the blank-line rule in onHeader
    // did not mark it.
    t->m_headersDone = true;
    t->m_pending.append(data, static_cast<qsizetype>(n));
    return n;
}

size_t CurlTransfer::onHeader(char* data, size_t size, size_t count, void* self)
{
    auto* t = static_cast<CurlTransfer*>(self);
    t->m_lastProgress = std::chrono::steady_clock::now();
    const size_t n = size * count;
    QByteArray line(data, static_cast<qsizetype>(n));
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    if (line.startsWith("HTTP/")) {
        // A new response (after 100 Continue or a followed redirect) replaces the one before.
        t->m_headers.clear();
        t->m_sawLocation = false;
        t->m_headersDone = false;
        const qsizetype sp1 = line.indexOf(' ');
        const qsizetype sp2 = sp1 < 0 ? -1 : line.indexOf(' ', sp1 + 1);
        // E.g. "HTTP/1.1 404 Not Found": sp1 = 8, sp2 = 12, status 404, reason "Not Found";
        // "HTTP/2 200" has no second space, so the status is 200 and the reason is empty.
        const QByteArray code = sp1 < 0 ? QByteArray() : line.mid(sp1 + 1, sp2 < 0 ? -1 : sp2 - sp1 - 1);
        t->m_status = code.toInt();
        t->m_reason = sp2 < 0 ? QByteArray() : line.mid(sp2 + 1);
    } else if (line.isEmpty()) {
        // A 1xx response, or a 3xx other than 304 that has a Location header while redirects are
        // followed, is not final, so more headers follow; an unparsed status of 0 also counts as
        // interim.
        const bool interim = t->m_status < 200;
        const bool followed =
            t->m_follow && t->m_status >= 300 && t->m_status < 400 && t->m_status != 304 && t->m_sawLocation;
        if (!interim && !followed)
            t->m_headersDone = true;
    } else {
        // The header name is compared case-insensitively on its first nine characters.
        if (line.size() >= 9 && line.left(9).compare("location:", Qt::CaseInsensitive) == 0)
            t->m_sawLocation = true;
        t->m_headers.append(line);
    }
    return n;
}

void CurlTransfer::pump(const std::function<bool()>& enough, std::optional<SteadyTime> returnBy)
{
    // Each pass runs libcurl once, collects its end message, checks the stall and the deadline,
    // then sleeps in curl_multi_poll until socket activity or the computed wait.
    while (!m_done && !enough()) {
        int running = 0;
        const CURLMcode mc = curl_multi_perform(m_multi, &running);
        if (mc != CURLM_OK) {
            m_done = true;
            // A multi-level error ends the transfer as a receive error, with the multi error text
            // in the buffer.
            m_result = CURLE_RECV_ERROR;
            qstrncpy(m_errorBuffer, curl_multi_strerror(mc), sizeof m_errorBuffer);
            break;
        }
        int queued = 0;
        // Every queued message is drained; only a DONE message sets the result.
        while (CURLMsg* msg = curl_multi_info_read(m_multi, &queued)) {
            if (msg->msg == CURLMSG_DONE) {
                m_done = true;
                m_result = msg->data.result;
            }
        }
        if (!m_done && running == 0) {
            // Nothing left to run but no report: treat it as a dropped connection, never spin.
            m_done = true;
            m_result = CURLE_GOT_NOTHING;
        }
        if (m_done || enough())
            break;
        const auto now = std::chrono::steady_clock::now();
        int waitMs = kMaxPollMs;
        // The stall check starts only once onConnected has run.
        if (m_connected) {
            // Checked after perform, so bytes that waited in the socket count as progress.
            const auto silentFor = now - m_lastProgress;
            if (silentFor > m_stall) {
                m_done = true;
                m_result = CURLE_OPERATION_TIMEDOUT;
                qsnprintf(m_errorBuffer, sizeof m_errorBuffer, "No data for %lld ms",
                          static_cast<long long>(m_stall.count()));
                break;
            }
            const auto stallLeft =
                std::chrono::ceil<std::chrono::milliseconds>(m_stall - silentFor).count() + 1;
            waitMs = static_cast<int>(std::min<long long>(waitMs, stallLeft));
        }
        if (returnBy) {
            // A passed deadline returns without ending the transfer, after at least one perform,
            // and the caller gets what is buffered.
            if (now > *returnBy)
                break;
            const auto returnLeft = std::chrono::ceil<std::chrono::milliseconds>(*returnBy - now).count() + 1;
            waitMs = static_cast<int>(std::min<long long>(waitMs, returnLeft));
        }
        curl_multi_poll(m_multi, nullptr, 0, waitMs, nullptr);
    }
    // A clean end marks the headers done, so open succeeds even when no final blank header line
    // was recognised.
    if (m_done && m_result == CURLE_OK)
        m_headersDone = true;
}

bool CurlTransfer::open()
{
    // No deadline: waits until the headers arrive, the transfer fails, or a libcurl timeout or the
    // stall limit ends it.
    pump([this] { return m_headersDone; }, std::nullopt);
    return isOpen();
}

qint64 CurlTransfer::available(std::optional<SteadyTime> returnBy)
{
    // Returns as soon as any unread byte exists; 0 means the deadline passed or the transfer ended
    // with nothing left, which done() tells apart; -1 means failure.
    pump([this] { return m_pending.size() > m_pendingStart; }, returnBy);
    if (failed())
        return -1;
    return m_pending.size() - m_pendingStart;
}

bool CurlTransfer::read(QByteArray& block, qsizetype maxBytes, std::optional<SteadyTime> returnBy)
{
    block.clear();
    // A maxBytes below 1 becomes 1.
    maxBytes = std::max<qsizetype>(1, maxBytes);
    // Waits for a full block, the end or the deadline, so a block may be shorter or, still with
    // true, empty.
    pump([&] { return m_pending.size() - m_pendingStart >= maxBytes; }, returnBy);
    if (failed()) {
        // On failure, buffered bytes are dropped rather than returned.
        m_pending.clear();
        m_pendingStart = 0;
        return false;
    }
    const qsizetype n = std::min(maxBytes, m_pending.size() - m_pendingStart);
    block = m_pending.mid(m_pendingStart, n);
    m_pendingStart += n;
    // Drop consumed bytes once they outweigh the rest, so the buffer does not grow with the body.
    if (m_pendingStart >= 64 * 1024 && m_pendingStart * 2 >= m_pending.size()) {
        m_pending.remove(0, m_pendingStart);
        m_pendingStart = 0;
    }
    return true;
}

bool CurlTransfer::readAll(QByteArray& body)
{
    // Never enough: runs until the transfer ends, with only the limits bounding its size and time.
    pump([] { return false; }, std::nullopt);
    body = m_pending.mid(m_pendingStart);
    m_pending.clear();
    m_pendingStart = 0;
    return !failed();
}

QString CurlTransfer::errorText() const
{
    if (!failed())
        return QString();
    // Precedence: the body cap first, then the buffer text (from libcurl, pump's stall message or
    // the multi error), then the generic text for the result code.
    if (m_overCap)
        return QStringLiteral("Response body larger than %1 bytes").arg(m_maxBody);
    if (m_errorBuffer[0])
        return QString::fromLocal8Bit(m_errorBuffer);
    return QString::fromLatin1(curl_easy_strerror(m_result));
}

} // namespace harvest::detail
