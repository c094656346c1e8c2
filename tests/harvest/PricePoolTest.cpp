#include "harvest/PricePool.h"
#include "tests/harvest/HarvestTestSupport.h"

#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <map>

using fixtures::HttpReply;
using fixtures::HttpRequestRecord;
using fixtures::TestHttpServer;
using harvesttest::TestLimits;

namespace {

// A shop whose page shows the asked number as its price.
PriceRequest EchoRequest(const TestHttpServer& server, int number)
{
    SiteFields site;
    site.searchpage = server.url("/search?q={_codepart_}");
    site.getstartline = QStringLiteral("<ul>");
    site.getprice = QStringLiteral("<b>{_price_}</b>");
    return ExportPriceRequest(QStringLiteral("B"), QString::number(number), site);
}

HttpReply Echo(const HttpRequestRecord& r)
{
    return HttpReply::ok("<ul><b>" + r.target.mid(r.target.indexOf("q=") + 2) + "</b></ul>");
}

// Every result until 'count' came or 30 seconds passed.
std::vector<PricePoolResult> TakeAll(PricePool& pool, size_t count)
{
    std::vector<PricePoolResult> all;
    QElapsedTimer timer;
    timer.start();
    while (all.size() < count && timer.elapsed() < 30000)
        for (PricePoolResult& r : pool.take(std::chrono::milliseconds(200)))
            all.push_back(std::move(r));
    return all;
}

bool NoAbandonedWorkersWithin(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (AbandonedPriceWorkers() > 0 && timer.elapsed() < ms)
        QThread::msleep(10);
    return AbandonedPriceWorkers() == 0;
}

} // namespace

// The comparison's shape: 96 shops, one job each, each in its own lane; and the export's: one lane
// of 96 workers taking many rows. Every answer comes back once, by value, with its own tag.
TEST(PricePool, ManyShopsAndManyRowsComeBackOnceEach)
{
    TestHttpServer server;
    server.route("/search", Echo);
    auto session =
        std::make_shared<InternetSession>(QString::fromLatin1(InternetSession::kPriceAgent), TestLimits());
    struct Shape
    {
        const char* name;
        int lanes;
        int threadsPerLane;
        int jobs;
    };
    for (const Shape& shape : {Shape{"96 shops", 96, 1, 96}, Shape{"96 workers", 1, 96, 400}}) {
        SCOPED_TRACE(shape.name);
        PricePool pool(session, std::make_shared<HostPacer>());
        for (int l = 0; l < shape.lanes; ++l)
            pool.addLane(shape.threadsPerLane);
        for (int i = 0; i < shape.jobs; ++i)
            pool.submit(i % shape.lanes, PricePoolJob{quint64(i), EchoRequest(server, i + 1), nullptr});
        const std::vector<PricePoolResult> results = TakeAll(pool, size_t(shape.jobs));
        ASSERT_EQ(results.size(), size_t(shape.jobs));
        std::map<quint64, double> prices;
        for (const PricePoolResult& r : results) {
            EXPECT_EQ(r.lane, int(r.tag) % shape.lanes);
            EXPECT_EQ(r.answer.fetch.outcome, FetchOutcome::Priced);
            prices[r.tag] = r.answer.price;
        }
        ASSERT_EQ(prices.size(), size_t(shape.jobs));
        for (const auto& [tag, price] : prices)
            EXPECT_EQ(price, double(tag + 1));
        EXPECT_EQ(pool.outstanding(), 0);
        EXPECT_EQ(pool.workerCount(), shape.lanes * std::min(shape.threadsPerLane, shape.jobs / shape.lanes));
    }
}

// A shop's limit holds across all the pool's workers; another shop is not held by it.
TEST(PricePool, EachHostKeepsItsOwnLimit)
{
    TestHttpServer slow;
    slow.route("/search", [](const HttpRequestRecord& r) {
        HttpReply reply = Echo(r);
        reply.delayBeforeFirstByteMs = 30;
        return reply;
    });
    TestHttpServer quick;
    quick.route("/search", Echo);
    auto session =
        std::make_shared<InternetSession>(QString::fromLatin1(InternetSession::kPriceAgent), TestLimits());
    auto pacer = std::make_shared<HostPacer>();
    const QString slowHost = PacingHost(slow.url("/"));
    pacer->setLimits(slowHost, ShopLimits{2, std::chrono::milliseconds(0)});
    PricePool pool(session, pacer);
    const int slowLane = pool.addLane(8);
    const int quickLane = pool.addLane(8);
    for (int i = 0; i < 24; ++i) {
        pool.submit(slowLane, PricePoolJob{quint64(i), EchoRequest(slow, i), nullptr});
        pool.submit(quickLane, PricePoolJob{quint64(100 + i), EchoRequest(quick, i), nullptr});
    }
    std::vector<PricePoolResult> results = TakeAll(pool, 48);
    ASSERT_EQ(results.size(), 48u);
    EXPECT_LE(pacer->view(slowHost).mostRunning, 2);
    // The quick shop's rows all ended before the slow one's last: no worker of it waited at the slow host.
    size_t lastQuick = 0;
    size_t lastSlow = 0;
    for (size_t i = 0; i < results.size(); ++i)
        (results[i].lane == quickLane ? lastQuick : lastSlow) = i;
    EXPECT_LT(lastQuick, lastSlow);
}

// A stop in the middle: it returns at once, drops what was queued and what ended untaken, and the
// workers let go in a request end later on their own, touching nothing of the freed pool.
TEST(PricePool, AStopInTheMiddleReturnsAtOnceAndTheLetGoWorkersEndLater)
{
    auto server = std::make_unique<TestHttpServer>();
    HttpReply silent;
    silent.silent = true;
    server->route("/search", silent);
    auto pacer = std::make_shared<HostPacer>();
    {
        auto pool = std::make_unique<PricePool>(std::make_shared<InternetSession>(), pacer);
        const int lane = pool->addLane(96);
        for (int i = 0; i < 300; ++i)
            pool->submit(lane, PricePoolJob{quint64(i), EchoRequest(*server, i), nullptr});
        ASSERT_TRUE(server->waitForRequests(96));
        const int before = AbandonedPriceWorkers();
        QElapsedTimer timer;
        timer.start();
        pool->stop();
        EXPECT_LT(timer.elapsed(), 2000);
        EXPECT_TRUE(pacer->isCancelled());
        EXPECT_EQ(pool->outstanding(), 0);
        EXPECT_TRUE(pool->take(std::chrono::milliseconds(0)).empty());
        EXPECT_EQ(AbandonedPriceWorkers(), before + 96);
        // Taken no more.
        pool->submit(lane, PricePoolJob{999, EchoRequest(*server, 1), nullptr});
        EXPECT_EQ(pool->outstanding(), 0);
    }
    // The pool and the run's last hold on its session are gone; the requests end with the server.
    server.reset();
    EXPECT_TRUE(NoAbandonedWorkersWithin(30000));
}
