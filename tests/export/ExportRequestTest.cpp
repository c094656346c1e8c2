/*
 * Tests ExportPriceRequest as run by a PricePool against a local TestHttpServer. The Worker helper
 * builds a session and a pool, submits one tagged job per call, and polls take until the result
 * arrives, keeping its fetch record. Tests cover reading the price between the start line and the
 * price pattern, the request line and headers, blank input, failures and deadlines, each row's
 * outcome and status, and connection reuse. The last test stops a pool whose request hangs and
 * checks the abandoned-worker count until it drains.
 */
#include "tests/fixtures/QtPrinters.h"

#include "harvest/PricePool.h"
#include "tests/export/ExportTestSupport.h"
#include "tests/fixtures/TestHttpServer.h"
#include "tests/harvest/PageCases.h"

#include <QElapsedTimer>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

using fixtures::HttpReply;
using fixtures::HttpRequestRecord;
using fixtures::TestHttpServer;

namespace exporttest {
namespace {

// One worker of a pool asking the export's requests, row after row.
struct Worker
{
    // Shared with the pool; the pool's copy keeps the session alive while requests run.
    std::shared_ptr<InternetSession> session;
    PricePool pool;
    FetchResult lastFetch; // how the last row's request ended
    // Raised for each submitted job, so a result can be matched to the row that asked for it.
    quint64 tag = 0;

    // Each request gets the given deadline, kPageDeadline by default. The session is built with
    // the price agent text and the given transfer limits.
    explicit Worker(const TransferLimits& limits = {}, std::chrono::milliseconds deadline = kPageDeadline)
        : session(
              std::make_shared<InternetSession>(QString::fromLatin1(InternetSession::kPriceAgent), limits)),
          pool(session, nullptr, deadline, QStringLiteral("export worker"))
    {
        // The lane this creates is lane 0, the one price() submits to.
        pool.addLane(1);
    }

    // Hands one row over and waits for its result.
    double price(const QString& searchPage, const QString& brand, const QString& partNumber,
                 const QString& startLine = QStringLiteral("<ul>"),
                 const QString& pricePattern = QStringLiteral("<b>{_price_}</b>"),
                 const QString& nextStartLine = QString(), const QString& stripSet = QStringLiteral("-"))
    {
        // The search page may hold placeholders such as {_codepart_}. The strip set defaults to
        // "-", and an empty next start line means no second cut.
        SiteFields site;
        site.searchpage = searchPage;
        site.getstartline = startLine;
        site.getnextstartline = nextStartLine;
        site.cleancodepartonly = stripSet;
        site.getprice = pricePattern;
        pool.submit(0, PricePoolJob{++tag, ExportPriceRequest(brand, partNumber, site), nullptr});
        std::vector<PricePoolResult> results;
        QElapsedTimer timer;
        timer.start();
        // Polls in one-second steps for up to 30 s. A result still missing then yields -1, so a
        // lost job fails the price check instead of hanging the test.
        while (results.empty() && timer.elapsed() < 30000)
            results = pool.take(std::chrono::seconds(1));
        EXPECT_EQ(results.size(), 1u);
        if (results.empty())
            return -1;
        EXPECT_EQ(results[0].tag, tag);
        // Nothing may be left queued, or the next row's result could be mistaken for this one.
        EXPECT_EQ(pool.outstanding(), 0);
        lastFetch = results[0].answer.fetch;
        return results[0].answer.price;
    }
};

TEST(ExportRequest, ReadsThePriceBetweenTheMarkersAsCut)
{
    struct Case
    {
        const char* name;
        QByteArray page;
        QString pricePattern;
        QString startLine;
        double value;
        QString nextStartLine = {};
    };
    const QString pattern = QStringLiteral("<b>{_price_}</b>");
    const QString start = QStringLiteral("<ul>");
    // A shop that lists one number under several brands: the next start line leads to the brand's
    // own entry, as in the comparison.
    const QString code = QStringLiteral("<i>{_codepart_}</i>");
    const QString brandEntry = QStringLiteral("<u>{_brand_}</u>");
    // The start line "<i>0986</i>" first matches OTHER's entry, priced 9. Cutting again at
    // "<u>BOSCH</u>" reaches BOSCH's entry and its 4. With no cut the first price after the start
    // line, 9, is read.
    const QByteArray twoBrands = "<i>0986</i><u>OTHER</u><b>9</b><i>0986</i><u>BOSCH</u><b>4</b>";
    // Worked cases: "12,50" reads as 12.5. A price before the start line is ignored. An empty
    // start line, or a pattern without {_price_}, gives 0. Text, a no-break space and an invalid
    // UTF-8 page also give 0, while plain blanks around 5 still give 5.
    const QList<Case> cases = {
        {"comma price", "<ul><li>BOSCH 0986</li><b>12,50</b></ul>", pattern, start, 12.5},
        {"dot price", "<ul><b>7.25</b></ul>", pattern, start, 7.25},
        {"price after the start line only counts", "<b>99</b><ul><b>3</b></ul>", pattern, start, 3},
        {"prefix only before the start line", "<b>5</b><ul>none</ul>", pattern, start, 0},
        {"no start line", "<b>5</b>", pattern, start, 0},
        {"start line with placeholders", "<ul id=\"BOSCH-0986\"><b>4</b>", pattern,
         QStringLiteral("<ul id=\"{_brand_}-{_codepart_}\">"), 4},
        {"empty start line", "<ul><b>5</b></ul>", pattern, QString(), 0},
        {"pattern without the price mark", "<ul><b>5</b></ul>", QStringLiteral("<b></b>"), start, 0},
        {"leading no-break space is not trimmed",
         "<ul><b>\xC2\xA0"
         "5</b></ul>",
         pattern, start, 0},
        {"no-break space grouping",
         "<ul><b>1\xC2\xA0"
         "200</b></ul>",
         pattern, start, 0},
        {"plain blanks are read past by the number reader", "<ul><b> 5 </b></ul>", pattern, start, 5},
        {"negative number stored as found", "<ul><b>-8</b></ul>", pattern, start, -8},
        {"text price", "<ul><b>on request</b></ul>", pattern, start, 0},
        {"page not valid UTF-8", "<ul><b>5</b>\xFF</ul>", pattern, start, 0},
        {"the brand's entry after another brand's", twoBrands, pattern, code, 4, brandEntry},
        {"the brand's entry without an offer, last on the page",
         "<i>0986</i><u>OTHER</u><b>9</b><i>0986</i><u>BOSCH</u>sold out", pattern, code, 0, brandEntry},
        {"next start line not on the page: no cut", "<i>0986</i><u>OTHER</u><b>9</b>", pattern, code, 9,
         brandEntry},
        {"blank next start line: no cut", twoBrands, pattern, code, 9, QStringLiteral(" ")},
        {"no next start line: no cut", twoBrands, pattern, code, 9},
    };
    TestHttpServer server;
    Worker worker;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case replaces the route's page, while one worker and its session serve all of them.
        server.route("/search", HttpReply::ok(c.page));
        EXPECT_EQ(worker.price(server.url("/search?q={_codepart_}"), QStringLiteral("BOSCH"),
                               QStringLiteral("0986"), c.startLine, c.pricePattern, c.nextStartLine),
                  c.value);
    }
}

// The page table the comparison's tests run too: the export reads every price text as cut.
TEST(ExportRequest, ReadsTheSharedPagesAsCut)
{
    TestHttpServer server;
    Worker worker;
    for (const pagecases::PageCase& c : pagecases::kPageCases) {
        SCOPED_TRACE(c.name);
        // The table holds UTF-16 text, which the server sends as UTF-8. The strip set is empty
        // here, so "0 986" keeps its blank.
        server.route("/search", HttpReply::ok(QString::fromUtf16(c.page).toUtf8()));
        EXPECT_EQ(worker.price(server.url("/search?q={_codepart_}"), QStringLiteral("BOSCH"),
                               QStringLiteral("0 986"), QString::fromUtf16(c.startLine),
                               QString::fromUtf16(c.price), QString::fromUtf16(c.nextStartLine), QString()),
                  c.asCut);
    }
}

TEST(ExportRequest, FetchesHttpsThroughTheSessionWithTheOneHeaderLine)
{
    TestHttpServer server(TestHttpServer::Scheme::Https);
    server.route("/search", HttpReply::ok("<ul><b>21,40</b></ul>"));
    TransferLimits limits;
    // The test server's CA file lets the session verify the https certificate.
    limits.caFile = TestHttpServer::caCertificateFile();
    Worker worker(limits);
    EXPECT_EQ(worker.price(server.url("/search?q={_codepart_}&b={_brand_}"), QStringLiteral("BOSCH"),
                           QStringLiteral("0 986")),
              21.4);
    ASSERT_EQ(server.requestCount(), 1);
    const HttpRequestRecord request = server.requests().at(0);
    EXPECT_EQ(request.method, "GET");
    // The default strip set only removes hyphens, so the blank in "0 986" stays and is sent
    // percent-encoded as %20.
    EXPECT_EQ(request.target, "/search?q=0%20986&b=BOSCH");
    EXPECT_EQ(request.header("Accept-Charset"), "utf-8");
    // The agent text the session was built with arrives unchanged.
    EXPECT_EQ(request.header("User-Agent"), "Corvinet : Halvemark");
    // None of the https client's browser lines, and no form body.
    EXPECT_FALSE(request.hasHeader("X-Requested-With"));
    EXPECT_FALSE(request.hasHeader("Content-Type"));
    EXPECT_TRUE(request.body.isEmpty());
}

TEST(ExportRequest, BlankInputMakesNoRequest)
{
    TestHttpServer server;
    server.route("*", HttpReply::ok("<ul><b>5</b></ul>"));
    Worker worker;
    // A blank brand or number, including a tab alone, ends the row with 0 before any request is
    // sent.
    for (const auto& [brand, code] : {std::pair{" ", "0986"}, std::pair{"BOSCH", ""}, std::pair{"", "\t"}}) {
        SCOPED_TRACE(brand);
        EXPECT_EQ(worker.price(server.url("/search?q={_codepart_}"), QString::fromLatin1(brand),
                               QString::fromLatin1(code)),
                  0);
    }
    EXPECT_EQ(server.requestCount(), 0);
}

TEST(ExportRequest, FailedOpensAndDeadlinesGiveNoPrice)
{
    TestHttpServer server;
    // The filler goes out in 1000-byte chunks with 200 ms gaps. At least four gaps make about 800
    // ms, well past the 300 ms deadline below.
    HttpReply slow = HttpReply::ok(QByteArray(4000, 'x') + "<ul><b>5</b></ul>");
    slow.chunkBytes = 1000;
    slow.delayBetweenChunksMs = 200;
    server.route("/slow", slow);
    server.route("/cut", [] {
        HttpReply r = HttpReply::ok("<ul><b>5</b></ul>");
        r.closeMidBody = true;
        return r;
    }());
    // The address is taken before the server stops, so connecting to it is refused.
    TestHttpServer closed;
    const QString refused = closed.url("/search");
    closed.stop();

    Worker worker({}, std::chrono::milliseconds(300));
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(worker.price(refused, QStringLiteral("B"), QStringLiteral("1")), 0);
    EXPECT_EQ(worker.price(server.url("/slow"), QStringLiteral("B"), QStringLiteral("1")), 0);
    EXPECT_EQ(worker.price(server.url("/cut"), QStringLiteral("B"), QStringLiteral("1")), 0);
    // Three failures inside 10 s show that no failure waits long beyond the 300 ms deadline.
    EXPECT_LT(timer.elapsed(), 10000);
    // The worker still serves the next row.
    server.route("/ok", HttpReply::ok("<ul><b>6</b></ul>"));
    EXPECT_EQ(worker.price(server.url("/ok"), QStringLiteral("B"), QStringLiteral("1")), 6);
}

// Every row ends with an outcome and the status; a refusal is never read as the page.
TEST(ExportRequest, EveryRowEndsWithAnOutcomeAndTheStatus)
{
    struct Case
    {
        const char* name;
        HttpReply reply;
        FetchOutcome outcome;
        double value;
    };
    const QByteArray page = "<ul><b>12,50</b></ul>";
    HttpReply deadline = HttpReply::ok(QByteArray(4000, 'x') + page);
    deadline.chunkBytes = 1000;
    deadline.delayBetweenChunksMs = 200;
    // A 404 that still carries the page is priced. The 429, 403 and 503 replies are Refused with
    // price 0 even when the page holds a price. An invalid UTF-8 page and a passed deadline are
    // Failed.
    const QList<Case> cases = {
        {"priced", HttpReply::ok(page), FetchOutcome::Priced, 12.5},
        {"no offer", HttpReply::ok("<ul>sold out</ul>"), FetchOutcome::NoOffer, 0},
        {"404 with the page", HttpReply::withStatus(404, "Not Found", page), FetchOutcome::Priced, 12.5},
        {"429", HttpReply::withStatus(429, "Too Many Requests", page), FetchOutcome::Refused, 0},
        {"403", HttpReply::withStatus(403, "Forbidden", page), FetchOutcome::Refused, 0},
        {"503", HttpReply::withStatus(503, "Service Unavailable", ""), FetchOutcome::Refused, 0},
        {"not UTF-8", HttpReply::ok("<ul><b>5</b>\xFF</ul>"), FetchOutcome::Failed, 0},
        {"deadline passed", deadline, FetchOutcome::Failed, 0},
    };
    TestHttpServer server;
    Worker worker({}, std::chrono::milliseconds(300));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.route("/search", c.reply);
        EXPECT_EQ(
            worker.price(server.url("/search?q={_codepart_}"), QStringLiteral("B"), QStringLiteral("1")),
            c.value);
        EXPECT_EQ(worker.lastFetch.outcome, c.outcome);
        // The status recorded is the server's reply status in every case, the deadline case
        // included.
        EXPECT_EQ(worker.lastFetch.httpStatus, c.reply.status);
        EXPECT_EQ(worker.lastFetch.tries, 1);
    }
    TestHttpServer closed;
    const QString refused = closed.url("/search");
    closed.stop();
    EXPECT_EQ(worker.price(refused, QStringLiteral("B"), QStringLiteral("1")), 0);
    EXPECT_EQ(worker.lastFetch.outcome, FetchOutcome::Failed);
    // A refused connection has no HTTP status, so 0 is recorded.
    EXPECT_EQ(worker.lastFetch.httpStatus, 0);
    EXPECT_EQ(worker.price(refused, QStringLiteral(" "), QStringLiteral("1")), 0);
    EXPECT_EQ(worker.lastFetch.outcome, FetchOutcome::NoOffer);
    // A blank brand ends as NoOffer with no try, since no request was made.
    EXPECT_EQ(worker.lastFetch.tries, 0);
}

// Rows of one worker share its connection: one TLS handshake for all of them, over plain http one
// connection too.
TEST(ExportRequest, RowAfterRowKeepsItsConnection)
{
    for (const auto scheme : {TestHttpServer::Scheme::Http, TestHttpServer::Scheme::Https}) {
        TestHttpServer server(scheme);
        server.route("/search", HttpReply::ok("<ul><b>4</b></ul>"));
        TransferLimits limits;
        limits.caFile = TestHttpServer::caCertificateFile();
        Worker worker(limits);
        for (int i = 1; i <= 10; ++i)
            EXPECT_EQ(
                worker.price(server.url("/search?q={_codepart_}"), QStringLiteral("B"), QString::number(i)),
                4);
        EXPECT_EQ(server.requestCount(), 10);
        // Ten requests over one connection show that rows reuse the worker's connection under both
        // schemes.
        EXPECT_EQ(server.connectionCount(), 1);
    }
}

TEST(ExportRequest, OneWorkerServesRowAfterRow)
{
    TestHttpServer server;
    // The server echoes the number from the query as the price, so row i must get price i. A
    // mixed-up result would show at once.
    server.route("/search", [](const HttpRequestRecord& r) {
        const QByteArray code = r.target.mid(r.target.indexOf("q=") + 2);
        return HttpReply::ok("<ul><b>" + code + "</b></ul>");
    });
    Worker worker;
    for (int i = 1; i <= 20; ++i)
        EXPECT_EQ(worker.price(server.url("/search?q={_codepart_}"), QStringLiteral("B"), QString::number(i)),
                  i);
    EXPECT_EQ(server.requestCount(), 20);
}

TEST(ExportRequest, StoppingDoesNotWaitForARunningRequestAndTheAbandonedWorkerEndsLater)
{
    auto server = std::make_unique<TestHttpServer>();
    HttpReply silent;
    // A silent reply never answers, so that request only ends when the server goes away.
    silent.silent = true;
    server->route("/search", silent);
    server->route("/ok", HttpReply::ok("<ul><b>1</b></ul>"));

    {
        auto pool = std::make_unique<PricePool>(std::make_shared<InternetSession>(), nullptr);
        // Both jobs run at once on lane 0, as waitForRequests(2) confirms while the /search
        // request hangs.
        pool->addLane(2);
        quint64 tag = 0;
        for (const char* path : {"/search", "/ok"}) {
            SiteFields site;
            site.searchpage = server->url(QString::fromLatin1(path));
            site.getstartline = QStringLiteral("<ul>");
            site.getprice = QStringLiteral("<b>{_price_}</b>");
            pool->submit(0, PricePoolJob{++tag,
                                         ExportPriceRequest(QStringLiteral("B"), QStringLiteral("1"), site),
                                         nullptr});
        }
        // One ends with its price, the other hangs in its request.
        std::vector<PricePoolResult> results;
        QElapsedTimer waited;
        waited.start();
        while (results.empty() && waited.elapsed() < 10000)
            results = pool->take(std::chrono::milliseconds(100));
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].answer.price, 1);
        ASSERT_TRUE(server->waitForRequests(2));
        // Compared with the count before stopping, so any earlier abandoned workers in the process
        // do not matter.
        const int before = AbandonedPriceWorkers();
        QElapsedTimer timer;
        timer.start();
        pool->stop();
        // stop returns within 2 s without waiting for the hanging request. It leaves no workers
        // and one more abandoned worker.
        EXPECT_LT(timer.elapsed(), 2000);
        EXPECT_EQ(pool->workerCount(), 0);
        EXPECT_EQ(AbandonedPriceWorkers(), before + 1);
        // The run's pool, and with it its last hold on the session, is gone.
        pool.reset();
    }
    // The request ends when the server goes away, and the worker is released by a later look.
    server.reset();
    // Destroying the server ends the hanging request. The abandoned count must then drain within
    // 20 s.
    EXPECT_TRUE(exporttest::NoAbandonedExportWorkersWithin(20000));
}

} // namespace
} // namespace exporttest
