/*
 * Runs AskPrice against local plain-http and https test servers, once for each request way in the
 * Way table. Each way starts from the comparison or export request and changes at most one
 * setting; its flags give what that way must produce. Request() adds the shared brand, part number
 * and page patterns of a page case to the way's base request. All calls in a test share one
 * InternetSession. The trace test turns debug mode on only around its plain-http call and resets
 * it at the end.
 */
#include "harvest/DebugLog.h"
#include "harvest/PriceJob.h"
#include "tests/fixtures/TempDir.h"
#include "tests/harvest/HarvestTestSupport.h"
#include "tests/harvest/PageCases.h"

#include <gtest/gtest.h>

using fixtures::HttpReply;
using fixtures::TestHttpServer;
using harvesttest::TestLimits;
using pagecases::kPageCases;
using pagecases::PageCase;

namespace {

// One request's way of asking, and what it must show for it.
struct Way
{
    const char* name;
    // The request each case starts from; Request() overwrites brand, part number and the site
    // patterns, so ways differ only in the fields set in Ways().
    PriceRequest base;
    bool httpsClient;   // https asked through the https client (its browser header lines)
    bool trimmedOnHttp; // plain-http prices trimmed, https ones as cut
    bool traced;        // the debug log gets the request's lines
    bool secondCut;     // the next start line cuts the page again
};

// The request is taken by value, so each changed way gets its own copy and the shared comparison
// and export bases stay as built.
PriceRequest With(PriceRequest request, void (*change)(PriceRequest&))
{
    change(request);
    return request;
}

QList<Way> Ways()
{
    const PriceRequest comparison = ComparisonPriceRequest({}, {}, {});
    const PriceRequest exporting = ExportPriceRequest({}, {}, {});
    // The four flags follow the field order httpsClient, trimmedOnHttp, traced, secondCut. Reading
    // as cut clears only trimmedOnHttp, session-only transport clears only httpsClient, and
    // dropping the next start line clears only secondCut.
    return {
        {"the comparison's request", comparison, true, true, true, true},
        {"the price export's request", exporting, false, false, false, true},
        {"comparison read as cut", With(comparison, [](PriceRequest& r) { r.read = PriceTextRead::AsCut; }),
         true, false, true, true},
        {"comparison through the session",
         With(comparison, [](PriceRequest& r) { r.transport = PriceTransport::SessionOnly; }), false, true,
         true, true},
        {"comparison without the next start line",
         With(comparison, [](PriceRequest& r) { r.nextStartLine = false; }), true, true, true, false},
        {"export traced", With(exporting, [](PriceRequest& r) { r.trace = true; }), false, false, true, true},
    };
}

PriceRequest Request(const Way& way, const QString& searchPage, const PageCase& c)
{
    PriceRequest request = way.base;
    request.brand = QStringLiteral("BOSCH");
    request.partNumber = QStringLiteral("0 986");
    request.site.searchpage = searchPage;
    request.site.getstartline = QString::fromUtf16(c.startLine);
    request.site.getnextstartline = QString::fromUtf16(c.nextStartLine);
    request.site.cleancodepartonly = QString();
    request.site.getprice = QString::fromUtf16(c.price);
    return request;
}

} // namespace

// Every field of the request against the shared pages, over plain http and https.
TEST(AskPrice, EachFieldOfTheRequestDoesItsPartOnTheSharedPages)
{
    TestHttpServer http;
    TestHttpServer https(TestHttpServer::Scheme::Https);
    // Routes are numbered /case0, /case1, … in kPageCases order; the ask loop resets n so each
    // path reaches the same case on both servers.
    int n = 0;
    for (const PageCase& c : kPageCases) {
        const QByteArray body = QString::fromUtf16(c.page).toUtf8();
        http.route("/case" + QByteArray::number(n), HttpReply::ok(body));
        https.route("/case" + QByteArray::number(n++), HttpReply::ok(body));
    }
    InternetSession session(QString::fromLatin1(InternetSession::kPriceAgent), TestLimits());
    for (const Way& way : Ways()) {
        SCOPED_TRACE(way.name);
        n = 0;
        for (const PageCase& c : kPageCases) {
            const QString path = QStringLiteral("/case%1?q={_codepart_}").arg(n++);
            // Cases with a blank next-start-line pattern run for every way; cases that need the
            // second cut are skipped for a way that makes none, since their expected prices assume
            // that cut.
            const bool cutAgain = !QString::fromUtf16(c.nextStartLine).trimmed().isEmpty();
            if (cutAgain && !way.secondCut)
                continue;
            for (TestHttpServer* server : {&http, &https}) {
                const bool secure = server == &https;
                const PriceAnswer answer = AskPrice(Request(way, server->url(path), c), session);
                // Only plain http on a trimming way expects the trimmed value; https always
                // expects the value as cut.
                const double expected = way.trimmedOnHttp && !secure ? c.trimmed : c.asCut;
                EXPECT_EQ(answer.price, expected) << c.name << (secure ? " (https)" : " (http)");
                EXPECT_EQ(answer.fetch.outcome, expected > 0 ? FetchOutcome::Priced : FetchOutcome::NoOffer)
                    << c.name;
                EXPECT_EQ(answer.fetch.httpStatus, 200);
                EXPECT_EQ(answer.fetch.tries, 1);
                EXPECT_TRUE(answer.reason.isEmpty());
            }
        }
    }
}

TEST(AskPrice, TransportTraceAndSecondCutFollowTheRequest)
{
    const QString page = QStringLiteral(">BOSCH <b>1,00 €</b><span>Art 0 986</span><b>3,00 €</b>");
    TestHttpServer http;
    TestHttpServer https(TestHttpServer::Scheme::Https);
    http.route("/s", HttpReply::ok(page.toUtf8()));
    https.route("/s", HttpReply::ok(page.toUtf8()));
    InternetSession session(QString::fromLatin1(InternetSession::kPriceAgent), TestLimits());
    // Over plain http, a way with secondCut reads 3 and one without reads 1. The start line
    // ">{_brand_}" stops before "1,00 €". Without a second cut the price pattern finds 1. The next
    // start line "<span>Art {_codepart_}</span>" cuts the page again past the span, so 3 is found.
    const PageCase c{"", u"", u">{_brand_}", u"<span>Art {_codepart_}</span>", u"<b>{_price_} €</b>", 0, 0};
    for (const Way& way : Ways()) {
        SCOPED_TRACE(way.name);
        fixtures::TempDir dir;
        ResetDebugMode();
        // Logging goes into the temporary folder only around the plain call; the log is read after
        // the second toggle.
        ToggleDebugMode(dir.folder());
        const PriceAnswer plain = AskPrice(Request(way, http.url("/s?q={_codepart_}"), c), session);
        ToggleDebugMode(dir.folder());
        const QByteArray log = dir.read(QStringLiteral("Debugg.log"));
        EXPECT_EQ(log.contains("[Answer] => HTTP 200"), way.traced);
        EXPECT_EQ(log.contains("[_S_getnextstartline] => "), way.traced && way.secondCut);
        EXPECT_EQ(plain.price, way.secondCut ? 3 : 1);

        // The count check makes sure requests().last() is the request this call sent.
        const int before = https.requestCount();
        const PriceAnswer secure = AskPrice(Request(way, https.url("/s?q={_codepart_}"), c), session);
        ASSERT_EQ(https.requestCount(), before + 1);
        const fixtures::HttpRequestRecord request = https.requests().last();
        // X-Requested-With marks the https client. Any other way must have sent Accept-Charset
        // utf-8.
        EXPECT_EQ(request.hasHeader("X-Requested-With"), way.httpsClient);
        if (!way.httpsClient)
            EXPECT_EQ(request.header("Accept-Charset"), "utf-8");
        EXPECT_EQ(secure.price, way.secondCut ? 3 : 1);
    }
    // Leaves debug mode reset so later tests start without it.
    ResetDebugMode();
}

// Blank input asks nobody; the reason text says why, whatever the way.
TEST(AskPrice, BlankInputAsksNobodyAndSaysWhy)
{
    TestHttpServer server;
    // The wildcard route answers any path, so the final count of zero shows that no request went
    // out at all.
    server.route("*", HttpReply::ok("BOSCH 0 986 <b>5 €</b>"));
    InternetSession session;
    for (const Way& way : Ways()) {
        SCOPED_TRACE(way.name);
        PriceRequest request = Request(way, server.url("/s?q={_codepart_}"), kPageCases[0]);
        request.brand = QStringLiteral(" ");
        const PriceAnswer answer = AskPrice(request, session);
        EXPECT_EQ(answer.price, 0);
        EXPECT_EQ(answer.fetch.outcome, FetchOutcome::NoOffer);
        EXPECT_EQ(answer.fetch.tries, 0);
        // The reason echoes the brand and code exactly, the lone space included.
        EXPECT_EQ(answer.reason, QStringLiteral("Error : brand=[ ],code=[0 986]"));
    }
    EXPECT_EQ(server.requestCount(), 0);
}
