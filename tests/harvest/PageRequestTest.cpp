/*
 * Runs the two page fetchers and InternetSession against a local TestHttpServer, on plain http or
 * on https with the test CA that TestLimits trusts. FetchHttpPage goes through a session, follows
 * redirects up to maxRedirects, takes an optional deadline, and returns an HttpPageResult whose
 * ok, page and error tell a failed transfer from a page; it keeps the body whatever the status.
 * FetchHttpsPage opens a connection per call, sends browser-like header lines with the query
 * repeated as the body, and returns only a page, empty on any failure or when the reason phrase
 * isn't OK. Both drop bodies that aren't valid UTF-8, refuse certificates not trusted or not made
 * for the name used, and stop dead, slow or oversized transfers within the TransferLimits. The
 * last tests check the status, length and blocking reads of the request that
 * InternetSession::openUrl returns.
 */
#include "harvest/PageRequest.h"
#include "tests/harvest/HarvestTestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <stdexcept>

using fixtures::HttpHeaderList;
using fixtures::HttpReply;
using fixtures::HttpRequestRecord;
using fixtures::TestHttpServer;
using harvesttest::SecondsSince;
using harvesttest::Std;
using harvesttest::TestLimits;
using namespace std::chrono_literals;

namespace {

// The User-Agent the https fetch must send, compared whole against the recorded header line.
const QByteArray kBrowserAgent = "Mozilla/5.0 (Windows NT 6.3; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
                                 "Chrome/45.0.2454.101 Safari/537.36";

// The Host line the server records: the loopback address and the port the server chose.
QByteArray HostOf(const TestHttpServer& server)
{
    return "127.0.0.1:" + QByteArray::number(server.port());
}

// A port on 127.0.0.1 that takes connections into its backlog but never accepts them: the TCP
// handshake completes, nothing ever answers (not even a TLS handshake).
class DeafListener
{
public:
    // Binding the zeroed address with port 0 lets the system pick a free loopback port, which
    // getsockname reads back. Listening with a backlog of 16 lets the system finish TCP handshakes
    // although nothing ever calls accept.
    DeafListener()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // Any failed step throws, so no test runs against a port that isn't listening.
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_fd, 16) != 0 ||
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("cannot listen on 127.0.0.1");
        m_port = ntohs(address.sin_port);
    }
    // Closing the socket drops whatever connections wait in its backlog.
    ~DeafListener() { ::close(m_fd); }
    DeafListener(const DeafListener&) = delete;
    DeafListener& operator=(const DeafListener&) = delete;
    QString url(const char* scheme) const
    {
        // The same path serves both schemes: with https the client is left in the TLS handshake,
        // with http it waits for a response.
        return QStringLiteral("%1://127.0.0.1:%2/s?q=1").arg(QLatin1String(scheme)).arg(m_port);
    }

private:
    // Stays -1 until socket succeeds.
    int m_fd = -1;
    quint16 m_port = 0;
};

} // namespace

// The plain fetch keeps the query as given, %2B included, and the recorded header lines must equal
// exactly these four, with no body.
TEST(FetchHttpPage, SendsOneExtraHeaderLineThroughTheSession)
{
    TestHttpServer server;
    server.route("/p", HttpReply::ok("hello"));
    // The session's agent name is what the User-Agent line below must carry.
    InternetSession session(QString::fromLatin1(InternetSession::kPriceAgent), TestLimits());

    const HttpPageResult result = FetchHttpPage(session, server.url("/p?x=1&y=%2B"));
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(Std(result.page), "hello");
    EXPECT_TRUE(result.error.isEmpty());

    ASSERT_EQ(server.requestCount(), 1);
    const HttpRequestRecord r = server.requests().at(0);
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.target, "/p?x=1&y=%2B");
    EXPECT_EQ(r.version, "HTTP/1.1");
    const HttpHeaderList expected = {
        {"Host", HostOf(server)},
        {"User-Agent", "Corvinet : Halvemark"},
        {"Accept", "*/*"},
        {"Accept-Charset", "utf-8"},
    };
    EXPECT_EQ(r.headers, expected);
    EXPECT_TRUE(r.body.isEmpty());
}

// The query goes in the URL and again as the body. s=ABC is sent as is, while the two queries
// holding '&' get one more in front, a trailing '&' stays, and escapes are left untouched. No
// query means no body and no Content-Length.
TEST(FetchHttpsPage, SendsTheBrowserHeaderLinesAndTheQueryAsBody)
{
    TestHttpServer server(TestHttpServer::Scheme::Https);
    server.route("/s", HttpReply::ok("page"));
    const struct
    {
        const char* pathAndQuery;
        const char* body; // nullptr: no body at all
    } cases[] = {
        {"/s", nullptr},
        {"/s?s=ABC", "s=ABC"},
        {"/s?a=1&b=2", "&a=1&b=2"},
        {"/s?x=%253D+y&", "&x=%253D+y&"},
    };
    for (const auto& c : cases) {
        server.clearRequests();
        // Each fetch opens its own connection, which the count after the loop checks.
        EXPECT_EQ(Std(FetchHttpsPage(server.url(QString::fromLatin1(c.pathAndQuery)), TestLimits())), "page")
            << c.pathAndQuery;
        EXPECT_EQ(server.requestCount(), 1) << c.pathAndQuery;
        if (server.requestCount() == 0)
            continue;
        const HttpRequestRecord r = server.requests().last();
        EXPECT_EQ(r.method, "GET") << c.pathAndQuery;
        // The target keeps the query even though the query is also sent as the body.
        EXPECT_EQ(r.target, c.pathAndQuery);
        EXPECT_EQ(r.version, "HTTP/1.1");
        HttpHeaderList expected = {
            {"Host", HostOf(server)},
            {"User-Agent", kBrowserAgent},
            {"Accept", "*/*"},
            {"X-Requested-With", "XMLHttpRequest"},
            {"Accept-Encoding", "identity"},
            {"Accept-Language", "en-US,en;q=0.8,uk;q=0.6"},
            {"Content-Type", "application/x-www-form-urlencoded"},
        };
        // Content-Length appears only with a body: &a=1&b=2 gives 8.
        if (c.body)
            expected.append({"Content-Length", QByteArray::number(qstrlen(c.body))});
        EXPECT_EQ(r.headers, expected) << c.pathAndQuery;
        EXPECT_EQ(r.body, c.body ? QByteArray(c.body) : QByteArray()) << c.pathAndQuery;
    }
    // A new connection for every request.
    EXPECT_EQ(server.connectionCount(), int(std::size(cases)));
}

// Only the reason phrase decides, matched to OK in any letter case: 500 OK gives its body, 200
// Okay and 200 with no reason give nothing, and 301 and 302 give an empty page.
TEST(FetchHttpsPage, OnlyTheReasonPhraseOkGivesTheBody)
{
    TestHttpServer server(TestHttpServer::Scheme::Https);
    const struct
    {
        const char* path;
        HttpReply reply;
        const char* page;
    } cases[] = {
        {"/ok", HttpReply::withStatus(200, "OK", "body ok"), "body ok"},
        {"/lower", HttpReply::withStatus(200, "ok", "body lower"), "body lower"},
        {"/mixed", HttpReply::withStatus(200, "oK", "body mixed"), "body mixed"},
        {"/moved", HttpReply::redirect(301, "/ok"), ""},
        {"/found", HttpReply::redirect(302, "/ok"), ""},
        {"/missing", HttpReply::withStatus(404, "Not Found", "no such page"), ""},
        {"/okay", HttpReply::withStatus(200, "Okay", "body okay"), ""},
        {"/none", HttpReply::withStatus(200, "", "body without reason"), ""},
        {"/odd", HttpReply::withStatus(500, "OK", "the reason decides"), "the reason decides"},
    };
    // Every route is set up before the loop fetches each once.
    for (const auto& c : cases)
        server.route(c.path, c.reply);
    for (const auto& c : cases) {
        server.clearRequests();
        EXPECT_EQ(Std(FetchHttpsPage(server.url(QString::fromLatin1(c.path)), TestLimits())), c.page)
            << c.path;
        // Redirects are not followed.
        EXPECT_EQ(server.requestCount(), 1) << c.path;
    }
}

// A body that isn't valid UTF-8, such as the /latin1 bytes or the overlong pair, is dropped whole
// on both transports. The plain result still reports ok, because the transfer itself succeeded.
TEST(PageRequest, InvalidUtf8GivesAnEmptyPageOnBothTransports)
{
    for (const auto scheme : {TestHttpServer::Scheme::Http, TestHttpServer::Scheme::Https}) {
        TestHttpServer server(scheme);
        server.route("/latin1", HttpReply::ok("caf\xE9 12,50"));
        server.route("/overlong", HttpReply::ok("\xC0\xAF"));
        server.route("/utf8", HttpReply::ok("\xD0\x9A\xD0\xB0\xD1\x82 \xE2\x82\xAC"));
        InternetSession session(QString::fromLatin1(InternetSession::kPriceAgent), TestLimits());
        for (const char* path : {"/latin1", "/overlong"}) {
            const HttpPageResult plain = FetchHttpPage(session, server.url(QString::fromLatin1(path)));
            EXPECT_TRUE(plain.ok) << path; // not a transport failure
            EXPECT_TRUE(plain.page.isEmpty()) << path;
            EXPECT_TRUE(FetchHttpsPage(server.url(QString::fromLatin1(path)), TestLimits()).isEmpty())
                << path;
        }
        // Valid UTF-8 comes through decoded on both transports.
        EXPECT_EQ(FetchHttpPage(session, server.url("/utf8")).page, QStringLiteral("Кат €"));
        EXPECT_EQ(FetchHttpsPage(server.url("/utf8"), TestLimits()), QStringLiteral("Кат €"));
    }
}

// Unlike the https fetch, the plain one returns the body with ok set for 404, for 500 and for an
// empty 204.
TEST(FetchHttpPage, TheBodyIsThePageWhateverTheStatus)
{
    TestHttpServer server;
    const struct
    {
        const char* path;
        HttpReply reply;
    } cases[] = {
        {"/missing", HttpReply::withStatus(404, "Not Found", "no such part")},
        {"/broken", HttpReply::withStatus(500, "Internal Server Error", "try later")},
        {"/empty", HttpReply::withStatus(204, "No Content", "")},
    };
    for (const auto& c : cases)
        server.route(c.path, c.reply);
    InternetSession session(QString::fromLatin1(InternetSession::kPriceAgent), TestLimits());
    for (const auto& c : cases) {
        const HttpPageResult result = FetchHttpPage(session, server.url(QString::fromLatin1(c.path)));
        EXPECT_TRUE(result.ok) << c.path;
        // Compared as UTF-8 bytes with what the server sent.
        EXPECT_EQ(result.page.toUtf8(), c.reply.body) << c.path;
        EXPECT_TRUE(result.error.isEmpty()) << c.path;
    }
}

TEST(PageRequest, UntrustedCertificateIsRefused)
{
    // The test CA is not in the system's store: without it no page may come back.
    TestHttpServer server(TestHttpServer::Scheme::Https);
    server.route("/s", HttpReply::ok("secret price"));
    // With no CA file only the system's store is used, and it lacks the test CA.
    TransferLimits systemStore = TestLimits();
    systemStore.caFile.clear();

    EXPECT_TRUE(FetchHttpsPage(server.url("/s?q=1"), systemStore).isEmpty());
    InternetSession session(QString::fromLatin1(InternetSession::kPriceAgent), systemStore);
    const HttpPageResult plain = FetchHttpPage(session, server.url("/s"));
    EXPECT_FALSE(plain.ok);
    EXPECT_EQ(Std(plain.error), Std(kConnectionErrorText));
    // No request was recorded, so both fetches stopped at the TLS handshake.
    EXPECT_EQ(server.requestCount(), 0);

    // The same server with its CA trusted answers, so the refusal above was the certificate's.
    EXPECT_EQ(Std(FetchHttpsPage(server.url("/s?q=1"), TestLimits())), "secret price");
}

TEST(PageRequest, CertificateForAnotherNameIsRefused)
{
    // The test certificate names only 127.0.0.1 and localhost; the machine's own name, where it
    // resolves to 127.0.0.1, reaches the same server under a name the certificate lacks.
    char name[256] = {};
    // Reading at most size less one bytes keeps a terminating zero even if the name fills the
    // buffer; a machine named localhost offers no second name to test.
    if (::gethostname(name, sizeof name - 1) != 0 || qstricmp(name, "localhost") == 0)
        GTEST_SKIP() << "no host name";
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (::getaddrinfo(name, nullptr, &hints, &found) != 0 || !found)
        GTEST_SKIP() << "the host name does not resolve";
    // Only the first IPv4 address is checked; the test runs only where it is loopback, so the
    // server is reached under a name its certificate lacks.
    const bool loopback =
        reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr == htonl(INADDR_LOOPBACK);
    ::freeaddrinfo(found);
    if (!loopback)
        GTEST_SKIP() << "the host name does not resolve to 127.0.0.1";

    TestHttpServer server(TestHttpServer::Scheme::Https);
    server.route("/s", HttpReply::ok("secret price"));
    const QString address =
        QStringLiteral("https://%1:%2/s").arg(QString::fromLocal8Bit(name)).arg(server.port());
    // The bypass set up by TestLimits covers only the loopback names, so the host name is added
    // here to keep this request direct.
    qputenv("no_proxy", QByteArray("127.0.0.1,localhost,") + name);
    EXPECT_TRUE(FetchHttpsPage(address, TestLimits()).isEmpty());
    InternetSession session(QString::fromLatin1(InternetSession::kPriceAgent), TestLimits());
    EXPECT_EQ(Std(FetchHttpPage(session, address).error), Std(kConnectionErrorText));
    EXPECT_EQ(server.requestCount(), 0);
    // The server answers under its certified address, so the empty results above came from the
    // name check.
    EXPECT_EQ(Std(FetchHttpsPage(server.url("/s"), TestLimits())), "secret price");
}

TEST(PageRequest, ServerThatNeverAnswersTheConnectionIsBounded)
{
    DeafListener deaf;
    TransferLimits limits = TestLimits();
    // A 1 s connect bound; the 6 s checks leave room for it and the 1 s stall limit but stay well
    // under the 20 s transfer limit.
    limits.connectTimeout = 1s;
    InternetSession session(QString::fromLatin1(InternetSession::kPriceAgent), limits);
    for (const char* scheme : {"http", "https"}) {
        auto start = std::chrono::steady_clock::now();
        const HttpPageResult plain = FetchHttpPage(session, deaf.url(scheme));
        EXPECT_FALSE(plain.ok) << scheme;
        EXPECT_EQ(Std(plain.error), Std(kConnectionErrorText)) << scheme;
        EXPECT_LT(SecondsSince(start), 6.0) << scheme;

        start = std::chrono::steady_clock::now();
        EXPECT_TRUE(FetchHttpsPage(deaf.url(scheme), limits).isEmpty()) << scheme;
        EXPECT_LT(SecondsSince(start), 6.0) << scheme;
    }
}

TEST(FetchHttpPage, FollowsRedirectsAsFarAsTheLimit)
{
    TestHttpServer server;
    server.route("/old", HttpReply::redirect(302, "/new"));
    server.route("/new", HttpReply::ok("moved here"));
    server.route("/loop", HttpReply::redirect(302, "/loop"));
    TransferLimits limits = TestLimits();
    // Three redirects allowed: /old to /new needs one and succeeds, while /loop never settles and
    // fails with the connection error once the limit is passed.
    limits.maxRedirects = 3;
    InternetSession session(QString::fromLatin1(InternetSession::kPriceAgent), limits);

    const HttpPageResult moved = FetchHttpPage(session, server.url("/old"));
    EXPECT_TRUE(moved.ok);
    EXPECT_EQ(Std(moved.page), "moved here");

    server.clearRequests();
    const HttpPageResult loop = FetchHttpPage(session, server.url("/loop"));
    EXPECT_FALSE(loop.ok);
    EXPECT_EQ(Std(loop.error), Std(kConnectionErrorText));
    EXPECT_EQ(server.requestCount(), 4); // the first request and three redirects
}

TEST(FetchHttpPage, DeadlineEndsADribblingTransfer)
{
    TestHttpServer server;
    // 6000 bytes in 50-byte chunks with 50 ms between them: 120 chunks, about six seconds.
    HttpReply dribble = HttpReply::ok(QByteArray(6000, 'x'));
    dribble.chunkBytes = 50;
    dribble.delayBetweenChunksMs = 50; // about six seconds in all
    server.route("/dribble", dribble);
    InternetSession session(QString::fromLatin1(InternetSession::kPriceAgent), TestLimits());

    const auto start = std::chrono::steady_clock::now();
    // Data arrives every 50 ms, well inside the 1 s stall limit, so only the 1 s deadline ends the
    // transfer; it gives its own error text and no partial page.
    const HttpPageResult result = FetchHttpPage(session, server.url("/dribble"), 1s);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(Std(result.error), Std(kLargeIntervalErrorText));
    EXPECT_TRUE(result.page.isEmpty());
    EXPECT_LT(SecondsSince(start), 4.5);
}

TEST(FetchHttpPage, DeadlineCountsFromTheOpen)
{
    // A slow answer to the open itself is bounded by the transfer limits, not by the deadline.
    TestHttpServer server;
    HttpReply slowStart = HttpReply::ok("late but whole");
    // The first byte comes after 1.5 s, past the 1 s deadline, yet the page arrives whole.
    slowStart.delayBeforeFirstByteMs = 1500;
    server.route("/slow", slowStart);
    TransferLimits limits = TestLimits();
    // Raised from 1 s so the silence before the first byte isn't treated as a stall.
    limits.stallTimeout = 5s;
    InternetSession session(QString::fromLatin1(InternetSession::kPriceAgent), limits);

    const HttpPageResult result = FetchHttpPage(session, server.url("/slow"), 1s);
    EXPECT_TRUE(result.ok) << Std(result.error);
    EXPECT_EQ(Std(result.page), "late but whole");
}

TEST(PageRequest, DeadOrBrokenServersFailWithinTheBounds)
{
    // Five ways a server fails: no reply at all, one byte a minute, 11 bytes and then a minute's
    // pause, a connection closed partway through the body, and a reply that isn't HTTP.
    HttpReply silent;
    silent.silent = true;
    HttpReply byteAMinute = HttpReply::ok("abcdef");
    byteAMinute.chunkBytes = 1;
    byteAMinute.delayBetweenChunksMs = 60000;
    HttpReply silentAfterHeaders = HttpReply::ok("first piece, then a long pause");
    silentAfterHeaders.chunkBytes = 11;
    silentAfterHeaders.delayBetweenChunksMs = 60000;
    HttpReply cutOff = HttpReply::ok(QByteArray(5000, 'y'));
    cutOff.closeMidBody = true;
    HttpReply garbage;
    garbage.raw = "NOT HTTP AT ALL\r\n\r\n";
    garbage.closeConnection = true;

    const struct
    {
        const char* name;
        HttpReply reply;
    } cases[] = {
        {"silent", silent},
        {"byte a minute", byteAMinute},
        {"silent after headers", silentAfterHeaders},
        {"closed mid-body", cutOff},
        {"not http", garbage},
    };
    for (const auto scheme : {TestHttpServer::Scheme::Http, TestHttpServer::Scheme::Https}) {
        TestHttpServer server(scheme);
        for (const auto& c : cases)
            server.route(QByteArray("/") + QByteArray(c.name).replace(' ', '-'), c.reply);
        InternetSession session(QString::fromLatin1(InternetSession::kPriceAgent), TestLimits());
        for (const auto& c : cases) {
            const QString address =
                server.url(QStringLiteral("/") + QString::fromLatin1(c.name).replace(' ', '-'));
            auto start = std::chrono::steady_clock::now();
            const HttpPageResult plain = FetchHttpPage(session, address);
            EXPECT_FALSE(plain.ok) << c.name;
            EXPECT_EQ(Std(plain.error), Std(kConnectionErrorText)) << c.name;
            EXPECT_TRUE(plain.page.isEmpty()) << c.name;
            // The 8 s bound is far below the minute-long gaps, so none of them is waited out.
            EXPECT_LT(SecondsSince(start), 8.0) << c.name;

            start = std::chrono::steady_clock::now();
            EXPECT_TRUE(FetchHttpsPage(address, TestLimits()).isEmpty()) << c.name;
            EXPECT_LT(SecondsSince(start), 8.0) << c.name;
        }
    }
}

TEST(PageRequest, RefusedConnectionFails)
{
    // The server lives only inside the inner scope; once it is gone, the port refuses connections.
    QString address;
    {
        TestHttpServer server;
        address = server.url("/gone");
    } // nobody listens on the port any more
    InternetSession session(QString::fromLatin1(InternetSession::kPriceAgent), TestLimits());
    const HttpPageResult plain = FetchHttpPage(session, address);
    EXPECT_FALSE(plain.ok);
    EXPECT_EQ(Std(plain.error), Std(kConnectionErrorText));
    EXPECT_TRUE(FetchHttpsPage(address, TestLimits()).isEmpty());
    // An address that cannot be parsed fails the same way.
    EXPECT_EQ(Std(FetchHttpPage(session, QString()).error), Std(kConnectionErrorText));
    // A scheme other than http or https gives the same error.
    EXPECT_EQ(Std(FetchHttpPage(session, QStringLiteral("ftp://127.0.0.1/x")).error),
              Std(kConnectionErrorText));
}

TEST(PageRequest, BodyOverTheCapFails)
{
    // A 64 KiB cap: a 200 KiB body fails whether it comes chunked, with a Content-Length, or until
    // the connection closes.
    constexpr int kCap = 64 * 1024;
    const QByteArray big(200 * 1024, 'z');
    HttpReply chunked = HttpReply::ok(big);
    chunked.chunkedEncoding = true;
    chunked.chunkBytes = 8192;
    HttpReply withLength = HttpReply::ok(big);
    HttpReply untilClose = HttpReply::ok(big);
    untilClose.omitContentLength = true;
    // Exactly the cap, sent in sixteen 4096-byte chunks, still comes through whole, so a body
    // equal to maxBodyBytes is allowed.
    HttpReply atCap = HttpReply::ok(QByteArray(kCap, 'a'));
    atCap.chunkedEncoding = true;
    atCap.chunkBytes = 4096;

    TransferLimits limits = TestLimits();
    limits.maxBodyBytes = kCap;
    for (const auto scheme : {TestHttpServer::Scheme::Http, TestHttpServer::Scheme::Https}) {
        TestHttpServer server(scheme);
        server.route("/chunked", chunked);
        server.route("/length", withLength);
        server.route("/close", untilClose);
        server.route("/at-cap", atCap);
        InternetSession session(QString::fromLatin1(InternetSession::kPriceAgent), limits);
        for (const char* path : {"/chunked", "/length", "/close"}) {
            const QString address = server.url(QString::fromLatin1(path));
            const HttpPageResult plain = FetchHttpPage(session, address);
            EXPECT_FALSE(plain.ok) << path;
            EXPECT_EQ(Std(plain.error), Std(kConnectionErrorText)) << path;
            EXPECT_TRUE(FetchHttpsPage(address, limits).isEmpty()) << path;
        }
        const HttpPageResult whole = FetchHttpPage(session, server.url("/at-cap"));
        EXPECT_TRUE(whole.ok);
        EXPECT_EQ(whole.page.size(), kCap);
        EXPECT_EQ(FetchHttpsPage(server.url("/at-cap"), limits).size(), kCap);
    }
}

TEST(InternetSession, RequestReportsStatusAndFillsEachRead)
{
    TestHttpServer server;
    // 150 bytes with a 404 status, sent as 15 chunks of 10 bytes, 20 ms apart.
    HttpReply pieces = HttpReply::withStatus(404, "Not Found", QByteArray("0123456789").repeated(15));
    pieces.chunkBytes = 10;
    pieces.delayBetweenChunksMs = 20;
    server.route("/pieces", pieces);
    InternetSession session(QStringLiteral("HalvemarkUpload"), TestLimits());

    const auto request = session.openUrl(server.url("/pieces"));
    // The request is open despite the 404; the status is read when it opens.
    EXPECT_TRUE(request->isOpen());
    EXPECT_EQ(request->statusCode(), 404);
    QByteArray block;
    // One read waits for all it asked for, as the release check relies on.
    ASSERT_TRUE(request->read(block, 101));
    EXPECT_EQ(block, QByteArray("0123456789").repeated(15).left(101));
    // Returns the 49 bytes left after 101 of the 150; the next read then succeeds with an empty
    // block, which marks the end.
    ASSERT_TRUE(request->read(block, 1024));
    EXPECT_EQ(block.size(), 49);
    ASSERT_TRUE(request->read(block, 1024));
    EXPECT_TRUE(block.isEmpty());
    // The User-Agent line carries the name the session was made with.
    EXPECT_EQ(server.requests().at(0).header("User-Agent"), "HalvemarkUpload");

    // Nothing listens on port 1, so the request is not open, has status 0, fails its read and
    // carries an error text.
    const auto refused = session.openUrl(QStringLiteral("http://127.0.0.1:1/"));
    EXPECT_FALSE(refused->isOpen());
    EXPECT_EQ(refused->statusCode(), 0);
    EXPECT_FALSE(refused->read(block, 10));
    EXPECT_FALSE(refused->errorText().isEmpty());
}

TEST(InternetSession, RequestReportsTheContentLengthItWasSent)
{
    TestHttpServer server;
    server.route("/sized", HttpReply::ok("twelve bytes"));
    HttpReply chunked = HttpReply::ok("no length");
    chunked.chunkedEncoding = true;
    chunked.chunkBytes = 4;
    server.route("/chunked", chunked);
    HttpReply untilClose = HttpReply::ok("until close");
    untilClose.omitContentLength = true;
    untilClose.closeConnection = true;
    server.route("/until-close", untilClose);
    InternetSession session(QStringLiteral("HalvemarkUpload"), TestLimits());

    const struct
    {
        QString path;
        qint64 length;
    } cases[] = {{"/sized", 12}, {"/chunked", -1}, {"/until-close", -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(Std(c.path));
        EXPECT_EQ(session.openUrl(server.url(c.path))->contentLength(), c.length);
    }
    EXPECT_EQ(session.openUrl(QStringLiteral("http://127.0.0.1:1/"))->contentLength(), -1);
}

TEST(InternetSession, OutlivedByItsRequests)
{
    TestHttpServer server;
    server.route("/p", HttpReply::ok("still here"));
    // Declared outside the session's scope, so the request is read after the session is destroyed.
    std::unique_ptr<InternetRequest> request;
    {
        InternetSession session(QString::fromLatin1(InternetSession::kPriceAgent), TestLimits());
        request = session.openUrl(server.url("/p"));
    }
    QByteArray block;
    // Asks for 1025 bytes; the whole 10-byte body comes back, because the body ends first.
    ASSERT_TRUE(request->read(block, 1025));
    EXPECT_EQ(block, "still here");
}
