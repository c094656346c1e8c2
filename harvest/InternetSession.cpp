/*
 * Gives a run's requests one shared libcurl context: a SessionCore holds the agent name, the
 * transfer limits, a share handle for cookies, name look-ups and TLS sessions, and a pool of
 * reusable handles. openUrl turns the address and extra header lines into a transfer setup, hands
 * the transfer a reference to the core and opens it at once; each InternetRequest then only
 * forwards to its transfer. Because each transfer holds the core, the share and pool stay alive
 * while any request is open.
 */
#include "harvest/InternetSession.h"

#include "harvest/detail/CurlTransfer.h"

#include <array>
#include <mutex>

namespace harvest::detail {

// What all requests of one session share; kept alive by every open request.
struct SessionCore
{
    QString agent;
    TransferLimits limits;
    CURLSH* share = nullptr;
    // One mutex per kind of shared data, indexed by the curl_lock_data value libcurl passes to the
    // callbacks, so cookie, DNS and TLS session users do not block each other.
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
    // Declared after the share: its handles use the share, so they are cleaned up first.
    std::unique_ptr<HandlePool> pool = std::make_unique<HandlePool>();

    // Shared and exclusive access take the same mutex: the access mode is ignored.
    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self)
    {
        static_cast<SessionCore*>(self)->locks[static_cast<size_t>(data)].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* self)
    {
        static_cast<SessionCore*>(self)->locks[static_cast<size_t>(data)].unlock();
    }

    SessionCore(const QString& agentName, const TransferLimits& transferLimits)
        : agent(agentName), limits(transferLimits)
    {
        EnsureCurlInitialised();
        // When curl_share_init fails the share stays null, and openUrl passes that null on to
        // every transfer.
        share = curl_share_init();
        if (share) {
            curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &SessionCore::lock);
            curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &SessionCore::unlock);
            // The share keeps this address as its user data for the callbacks, which is why the
            // core can be neither copied nor moved.
            curl_share_setopt(share, CURLSHOPT_USERDATA, this);
            curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
            curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
            // A connection the pool could not keep still resumes its TLS session: no full handshake.
            curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        }
    }
    ~SessionCore()
    {
        // The pooled handles are freed in the destructor body, before curl_share_cleanup and
        // before any member is destroyed.
        pool.reset();
        if (share)
            curl_share_cleanup(share);
    }
    SessionCore(const SessionCore&) = delete;
    SessionCore& operator=(const SessionCore&) = delete;
};

} // namespace harvest::detail

InternetRequest::InternetRequest(std::unique_ptr<harvest::detail::CurlTransfer> transfer)
    : m_transfer(std::move(transfer))
{
}

InternetRequest::~InternetRequest() = default;

bool InternetRequest::isOpen() const
{
    return m_transfer->isOpen();
}

int InternetRequest::statusCode() const
{
    return m_transfer->statusCode();
}

qint64 InternetRequest::queryDataAvailable(std::optional<SteadyTime> returnBy)
{
    return m_transfer->available(returnBy);
}

bool InternetRequest::read(QByteArray& block, qsizetype maxBytes, std::optional<SteadyTime> returnBy)
{
    return m_transfer->read(block, maxBytes, returnBy);
}

// Every line is checked and a later match overwrites an earlier one; lines without a colon are
// skipped. Example: "Retry-After: 5" then "retry-after:10" gives "10".
QByteArray HeaderValue(const QList<QByteArray>& lines, const QByteArray& name)
{
    QByteArray value;
    for (const QByteArray& line : lines) {
        const qsizetype colon = line.indexOf(':');
        if (colon >= 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            value = line.mid(colon + 1).trimmed();
    }
    return value;
}

QByteArray InternetRequest::headerValue(const QByteArray& name) const
{
    return HeaderValue(m_transfer->headerLines(), name);
}

qint64 InternetRequest::contentLength() const
{
    const QByteArray text = headerValue("content-length");
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    // A missing, unreadable or negative value gives -1: "abc" and "-3" both end here as -1.
    return ok && value >= 0 ? value : -1;
}

QString InternetRequest::errorText() const
{
    return m_transfer->errorText();
}

InternetSession::InternetSession(const QString& agent, const TransferLimits& limits)
    : m_core(std::make_shared<harvest::detail::SessionCore>(agent, limits))
{
}

InternetSession::~InternetSession() = default;

const QString& InternetSession::agent() const
{
    return m_core->agent;
}

const TransferLimits& InternetSession::limits() const
{
    return m_core->limits;
}

std::unique_ptr<InternetRequest> InternetSession::openUrl(const QString& address,
                                                          const QByteArray& extraHeaders)
{
    harvest::detail::TransferSetup setup;
    setup.url = address.toUtf8();
    // Example: "A: 1\r\nB: 2\r\n" gives the lines "A: 1" and "B: 2"; the empty piece after the
    // last newline is dropped, and bare newline separators work too.
    for (QByteArray line : extraHeaders.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.isEmpty())
            setup.headerLines.append(line);
    }
    setup.userAgent = m_core->agent.toUtf8();
    setup.followRedirects = true;
    setup.share = m_core->share;
    setup.pool = m_core->pool.get();
    setup.allowHttp2 = true;
    setup.limits = m_core->limits;
    // The transfer gets its own copy of the core pointer, which keeps share and pool alive after
    // the session is gone.
    auto transfer = std::make_unique<harvest::detail::CurlTransfer>(setup, m_core);
    // The result of open() is not looked at: a failed open shows later through isOpen(),
    // statusCode() and failing reads.
    transfer->open();
    return std::unique_ptr<InternetRequest>(new InternetRequest(std::move(transfer)));
}
