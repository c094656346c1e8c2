/*
 * Checks RunPriceJob, which fills a PriceJob's value, errorText and fetch record, over local
 * plain-http and https servers that share one InternetSession. Job() builds a job for BOSCH part
 * "0 986" from a search page and the start, next-start and price patterns. The tests cover the
 * price from each shared page case, the outcome and status for each kind of reply, blank input
 * that sends nothing, plain-transport failures under a timeout passed in, and how the address is
 * encoded and the transport chosen.
 */
#include "harvest/PriceJob.h"
#include "tests/harvest/HarvestTestSupport.h"
#include "tests/harvest/PageCases.h"

#include <gtest/gtest.h>

using fixtures::HttpReply;
using fixtures::TestHttpServer;
using harvesttest::Std;
using harvesttest::TestLimits;
using pagecases::kPageCases;
using pagecases::kPrice;
using pagecases::kStart;
using pagecases::PageCase;
using namespace std::chrono_literals;

namespace {

// The next start line and strip set default to empty, so a job cuts the page once unless told
// otherwise.
PriceJob Job(const QString& searchPage, const char16_t* startLine, const char16_t* price,
             const char16_t* nextStartLine = u"", const char16_t* strip = u"")
{
    PriceJob job;
    job.brand = QStringLiteral("BOSCH");
    job.partNumber = QStringLiteral("0 986");
    job.searchPage = searchPage;
    job.startLine = QString::fromUtf16(startLine);
    job.nextStartLine = QString::fromUtf16(nextStartLine);
    job.pricePattern = QString::fromUtf16(price);
    job.stripSet = QString::fromUtf16(strip);
    return job;
}

} // namespace

TEST(RunPriceJob, ReadsThePriceFromEachPage)
{
    TestHttpServer http;
    TestHttpServer https(TestHttpServer::Scheme::Https);
    int n = 0;
    for (const PageCase& c : kPageCases) {
        const QByteArray path = "/case" + QByteArray::number(n++);
        const QByteArray body = QString::fromUtf16(c.page).toUtf8();
        http.route(path, HttpReply::ok(body));
        https.route(path, HttpReply::ok(body));
    }
    InternetSession session(QString::fromLatin1(InternetSession::kPriceAgent), TestLimits());
    n = 0;
    for (const PageCase& c : kPageCases) {
        const QString path = QStringLiteral("/case%1?q={_codepart_}").arg(n++);
        for (TestHttpServer* server : {&http, &https}) {
            const bool secure = server == &https;
            PriceJob job = Job(server->url(path), c.startLine, c.price, c.nextStartLine);
            RunPriceJob(job, session);
            // Plain http gives the trimmed price and https the price as cut, the same split the
            // comparison request shows in AskPrice.
            EXPECT_EQ(job.value, secure ? c.asCut : c.trimmed) << c.name << (secure ? " (https)" : " (http)");
            EXPECT_TRUE(job.errorText.isEmpty()) << c.name;
        }
    }
    // After the loop n equals the number of cases, so each server got exactly one request per case
    // and none was retried.
    EXPECT_EQ(http.requestCount(), n);
    EXPECT_EQ(https.requestCount(), n);
}

// How each kind of answer ends, over both transports. A refusal status is never read as a page; any
// other status is (over plain http, a 404 with the shop's page still gives its price).
TEST(RunPriceJob, EveryRequestEndsWithAnOutcomeAndTheStatus)
{
    // httpValue is the value expected over plain http; over https the value is expected only when
    // the outcome there is Priced, and zero otherwise.
    struct Case
    {
        const char* name;
        HttpReply reply;
        FetchOutcome overHttp;
        double httpValue;
        FetchOutcome overHttps;
    };
    const QByteArray page = "<li>BOSCH 0 986</li><b>12,50 €</b>";
    // Over plain http, 404 and 500 bodies are still read and priced, but over https they give no
    // offer. 403, 408, 429, 502, 503 and 504 are refused on both even when the body holds the
    // price. "503 OK" shows the code decides, not the reason phrase. A 0x80 byte, not valid UTF-8,
    // fails the fetch.
    const QList<Case> cases = {
        {"priced", HttpReply::ok(page), FetchOutcome::Priced, 12.5, FetchOutcome::Priced},
        {"no price in the page", HttpReply::ok("<li>sold out</li>"), FetchOutcome::NoOffer, 0,
         FetchOutcome::NoOffer},
        {"price of zero", HttpReply::ok("BOSCH 0 986 <b>0,00 €</b>"), FetchOutcome::NoOffer, 0,
         FetchOutcome::NoOffer},
        {"404 with the page", HttpReply::withStatus(404, "Not Found", page), FetchOutcome::Priced, 12.5,
         FetchOutcome::NoOffer},
        {"500 with the page", HttpReply::withStatus(500, "Internal Server Error", page), FetchOutcome::Priced,
         12.5, FetchOutcome::NoOffer},
        {"429 with a price in it", HttpReply::withStatus(429, "Too Many Requests", page),
         FetchOutcome::Refused, 0, FetchOutcome::Refused},
        {"403", HttpReply::withStatus(403, "Forbidden", "no"), FetchOutcome::Refused, 0,
         FetchOutcome::Refused},
        {"408", HttpReply::withStatus(408, "Request Timeout", ""), FetchOutcome::Refused, 0,
         FetchOutcome::Refused},
        {"502", HttpReply::withStatus(502, "Bad Gateway", ""), FetchOutcome::Refused, 0,
         FetchOutcome::Refused},
        {"503 OK", HttpReply::withStatus(503, "OK", page), FetchOutcome::Refused, 0, FetchOutcome::Refused},
        {"504", HttpReply::withStatus(504, "Gateway Timeout", ""), FetchOutcome::Refused, 0,
         FetchOutcome::Refused},
        {"not UTF-8", HttpReply::ok("BOSCH 0 986 <b>12,50 \x80</b>"), FetchOutcome::Failed, 0,
         FetchOutcome::Failed},
    };
    TestHttpServer http;
    TestHttpServer https(TestHttpServer::Scheme::Https);
    for (int i = 0; i < cases.size(); ++i) {
        http.route("/c" + QByteArray::number(i), cases[i].reply);
        https.route("/c" + QByteArray::number(i), cases[i].reply);
    }
    InternetSession session(QString::fromLatin1(InternetSession::kPriceAgent), TestLimits());
    for (int i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        for (TestHttpServer* server : {&http, &https}) {
            const bool secure = server == &https;
            SCOPED_TRACE(std::string(c.name) + (secure ? " (https)" : " (http)"));
            PriceJob job = Job(server->url(QStringLiteral("/c%1?q={_codepart_}").arg(i)), kStart, kPrice);
            RunPriceJob(job, session);
            EXPECT_EQ(job.fetch.outcome, secure ? c.overHttps : c.overHttp);
            // The status is recorded whatever the outcome, and each reply takes exactly one try.
            EXPECT_EQ(job.fetch.httpStatus, c.reply.status);
            EXPECT_EQ(job.fetch.tries, 1);
            EXPECT_EQ(job.value, secure && c.overHttps != FetchOutcome::Priced ? 0 : c.httpValue);
            EXPECT_TRUE(job.errorText.isEmpty());
        }
    }

    // No connection: failed, with the plain transport's error text; the https client keeps none.
    for (const char* address :
         {"http://127.0.0.1:1/x?q={_codepart_}", "https://127.0.0.1:1/x?q={_codepart_}"}) {
        // Nothing answers on port 1 of the loopback address, so the fetch fails with status 0.
        // Only the plain transport sets an error text.
        SCOPED_TRACE(address);
        PriceJob job = Job(QString::fromLatin1(address), kStart, kPrice);
        RunPriceJob(job, session);
        EXPECT_EQ(job.fetch.outcome, FetchOutcome::Failed);
        EXPECT_EQ(job.fetch.httpStatus, 0);
        EXPECT_EQ(job.fetch.tries, 1);
        EXPECT_EQ(job.errorText, QByteArray(address).startsWith("https") ? QString() : kConnectionErrorText);
    }
    // Nothing asked: no offer, no try.
    PriceJob blank = Job(http.url(QStringLiteral("/c0")), kStart, kPrice);
    // A blank brand stops the job before any request even though /c0 exists, so tries stays 0.
    blank.brand = QStringLiteral(" ");
    RunPriceJob(blank, session);
    EXPECT_EQ(blank.fetch.outcome, FetchOutcome::NoOffer);
    EXPECT_EQ(blank.fetch.tries, 0);
}

TEST(RunPriceJob, BlankBrandOrPartNumberMakesNoRequest)
{
    TestHttpServer server;
    server.route("*", HttpReply::ok("BOSCH 1 <b>1 €</b>"));
    InternetSession session(QString::fromLatin1(InternetSession::kPriceAgent), TestLimits());
    const struct
    {
        const char16_t* brand;
        const char16_t* code;
        const char* error;
    } cases[] = {
        {u" ", u"0 986", "Error : brand=[ ],code=[0 986]"},
        {u"BOSCH", u"", "Error : brand=[BOSCH],code=[]"},
        {u"\t\r\n", u"\x01", "Error : brand=[\t\r\n],code=[\x01]"},
    };
    for (const auto& c : cases) {
        PriceJob job = Job(server.url("/s"), kStart, kPrice);
        job.brand = QString::fromUtf16(c.brand);
        job.partNumber = QString::fromUtf16(c.code);
        // Both blank-input cases must set value back to 0, not leave this 99.
        job.value = 99; // the job clears what an earlier one left
        RunPriceJob(job, session);
        EXPECT_EQ(Std(job.errorText), c.error);
        EXPECT_EQ(job.value, 0);
    }
    EXPECT_EQ(server.requestCount(), 0);

    // A no-break space is not blank: the request goes out.
    PriceJob job = Job(server.url("/s"), kStart, kPrice);
    // A no-break space does not count as blank, so the request is sent, and the count rises from 0
    // to 1.
    job.brand = QStringLiteral("\u00A0");
    RunPriceJob(job, session);
    EXPECT_TRUE(job.errorText.isEmpty());
    EXPECT_EQ(server.requestCount(), 1);
}

TEST(RunPriceJob, PlainFetchFailuresBecomeTheErrorText)
{
    // The server is built and destroyed inside the block, so "gone" names an address where nothing
    // listens any more.
    QString gone;
    {
        TestHttpServer server;
        gone = server.url("/s");
    }
    TestHttpServer server;
    // 3000 bytes in 100-byte chunks, 100 ms apart, take 29 gaps of about 2.9 s in all. That is
    // past the 1 s passed to RunPriceJob, and the job ends with kLargeIntervalErrorText.
    HttpReply dribble = HttpReply::ok(QByteArray(3000, 'x'));
    dribble.chunkBytes = 100;
    dribble.delayBetweenChunksMs = 100;
    server.route("/slow", dribble);
    server.route("/missing", HttpReply::ok("not used"));
    TestHttpServer https(TestHttpServer::Scheme::Https);
    // A 404 over https gives no offer, as shown above, so this job ends with value 0 and an empty
    // error text.
    HttpReply notFound = HttpReply::ok("BOSCH 0 986 <b>1 €</b>");
    notFound.status = 404;
    notFound.reason = "Not Found";
    https.route("/s", notFound);
    InternetSession session(QString::fromLatin1(InternetSession::kPriceAgent), TestLimits());

    PriceJob refused = Job(gone, kStart, kPrice);
    RunPriceJob(refused, session, 1s);
    EXPECT_EQ(Std(refused.errorText), Std(kConnectionErrorText));
    EXPECT_EQ(refused.value, 0);

    PriceJob slow = Job(server.url("/slow"), kStart, kPrice);
    RunPriceJob(slow, session, 1s);
    EXPECT_EQ(Std(slow.errorText), Std(kLargeIntervalErrorText));
    EXPECT_EQ(slow.value, 0);

    // An https failure only gives an empty page, never an error text.
    PriceJob secure = Job(https.url("/s"), kStart, kPrice);
    RunPriceJob(secure, session, 1s);
    EXPECT_TRUE(secure.errorText.isEmpty());
    EXPECT_EQ(secure.value, 0);
}

TEST(RunPriceJob, EncodedAddressAndTransportChoice)
{
    TestHttpServer server;
    server.route("*", HttpReply::ok("BOSCH 0 986/424 <b>3,5 €</b>"));
    InternetSession session(QString::fromLatin1(InternetSession::kPriceAgent), TestLimits());

    PriceJob job = Job(server.url("/p/{_codepart_}.html?c={_cleancodepart_}"), kStart, kPrice);
    job.partNumber = QStringLiteral("0 986/424");
    RunPriceJob(job, session);
    EXPECT_EQ(job.value, 3.5);
    ASSERT_EQ(server.requestCount(), 1);
    // In the path, {_codepart_} keeps the slash but encodes the space as %20; {_cleancodepart_}
    // drops both, giving 0986424.
    EXPECT_EQ(server.requests().at(0).target, "/p/0%20986/424.html?c=0986424");
    EXPECT_FALSE(server.requests().at(0).hasHeader("X-Requested-With")); // through the session

    // "https://" anywhere in the address, even in the query, picks the https client.
    server.clearRequests();
    PriceJob redirected = Job(server.url("/r?u=https://x.test/{_codepart_}"), kStart, kPrice);
    redirected.partNumber = QStringLiteral("0 986/424");
    RunPriceJob(redirected, session);
    EXPECT_EQ(redirected.value, 3.5); // no clean-up of the price text either way here
    ASSERT_EQ(server.requestCount(), 1);
    const auto r = server.requests().at(0);
    EXPECT_EQ(r.header("X-Requested-With"), "XMLHttpRequest");
    // The https client sends X-Requested-With and repeats the query string as the request body.
    EXPECT_EQ(r.target, "/r?u=https://x.test/0%20986/424");
    EXPECT_EQ(r.body, "u=https://x.test/0%20986/424");
}
