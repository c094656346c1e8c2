// Workbook price export against the batch model: 2,000 rows, 5 workers, the local test server
// answering every request after a fixed 20 ms. The run hands out N rows, waits for the slowest of
// them and hands out the next N, so the model's time is the sum over the batches of the slowest
// latency in each (rows / N x 20 ms for a fixed latency). Printed: the run's time over the model's,
// first for latencies spread between 5 and 80 ms, last for the fixed 20 ms (goal: at most 1.1).
//
// "throttled": the same 2,000 rows against a shop that serves 20 pages a second per client and
// refuses beyond (429, Retry-After 1); baseline the shop's own pace, rows / 20 per second (goal: at
// most 1.25 with every row priced). "handshakes": 2,000 rows over https with 5 workers; printed is
// the number of TLS connections the shop accepted (goal: at most the number of workers).
// Without an argument all three run.

#include "bench/BenchSheet.h"
#include "export/PriceExportRun.h"
#include "tests/fixtures/TestHttpServer.h"

#include <QCoreApplication>
#include <QMap>
#include <QPair>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRows = bench::kSheetRows;
constexpr int kThreads = 5;

using bench::BenchSheet;

class NullWindow : public RunWindow
{
public:
    void setLabel(RunLabel, const QString&) override {}
    bool stopRequested() const override { return false; }
    void processPendingEvents() override { QCoreApplication::processEvents(); }
};

// Latency of a row: fixed, or spread between 5 and 80 ms by the row number.
int latencyMs(bool spread, int row)
{
    return spread ? 5 + int((unsigned(row) * 2654435761u) % 76u) : 20;
}

struct PlainRun
{
    double ms = 0;
    int priced = 0;
};

// One run of every row against 'server' (its "/search" route answers the price 12,50).
PlainRun runAgainst(const fixtures::TestHttpServer& server)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("bench.xlsx"));
    QFile(file).open(QIODevice::WriteOnly);
    PriceExportRun run(
        [](const QString&, const std::function<bool()>&) { return std::make_unique<BenchSheet>(); });
    PriceExportRun::Inputs inputs = bench::BenchInputs(server, dir.path());
    NullWindow window;
    BenchSheet::priced = 0;
    run.prepareWorkerSlots(QString::number(kThreads));
    TransferLimits limits;
    limits.caFile = fixtures::TestHttpServer::caCertificateFile();
    const auto session =
        std::make_shared<InternetSession>(QString::fromLatin1(InternetSession::kPriceAgent), limits);
    const auto start = Clock::now();
    run.run(window, session, inputs);
    PlainRun result;
    result.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    result.priced = BenchSheet::priced;
    run.stopWorkers();
    return result;
}

double runRatio(bool spread)
{
    fixtures::TestHttpServer server;
    server.route("/search", [spread](const fixtures::HttpRequestRecord& r) {
        const int row = r.target.mid(r.target.indexOf("q=P") + 3).toInt();
        fixtures::HttpReply reply = fixtures::HttpReply::ok("<ul><b>12,50</b></ul>");
        reply.delayBeforeFirstByteMs = latencyMs(spread, row);
        return reply;
    });
    const PlainRun run = runAgainst(server);
    double modelMs = 0;
    for (int first = 2; first <= kRows + 1; first += kThreads) {
        int slowest = 0;
        for (int row = first; row < std::min(first + kThreads, kRows + 2); ++row)
            slowest = std::max(slowest, latencyMs(spread, row));
        modelMs += slowest;
    }
    std::printf("%s: %d rows priced, run %.0f ms, batch model %.0f ms\n",
                spread ? "spread 5-80 ms" : "fixed 20 ms", run.priced, run.ms, modelMs);
    return run.ms / modelMs;
}

double runThrottled()
{
    constexpr int kPagesPerSecond = 20;
    fixtures::TestHttpServer server;
    server.route("/search", fixtures::HttpReply::ok("<ul><b>12,50</b></ul>"));
    server.setThrottle(kPagesPerSecond, "1");
    const PlainRun run = runAgainst(server);
    const double paceMs = 1000.0 * kRows / kPagesPerSecond;
    std::printf("throttled shop (%d pages a second, 429 with Retry-After 1 beyond): %d of %d rows priced, "
                "%d refusals, run %.0f ms, the shop's pace %.0f ms\n",
                kPagesPerSecond, run.priced, kRows, server.refusalCount(), run.ms, paceMs);
    return run.ms / paceMs;
}

int runHandshakes()
{
    fixtures::TestHttpServer server(fixtures::TestHttpServer::Scheme::Https);
    server.route("/search", fixtures::HttpReply::ok("<ul><b>12,50</b></ul>"));
    const PlainRun run = runAgainst(server);
    std::printf("https shop: %d of %d rows priced with %d workers in %.0f ms, %d requests\n", run.priced,
                kRows, kThreads, run.ms, server.requestCount());
    return server.connectionCount();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (mode.isEmpty() || mode == QLatin1String("batch")) {
        const double spread = runRatio(true);
        std::printf("price export spread-latency ratio: %.2f\n", spread);
        const double fixed = runRatio(false);
        std::printf("price export ratio: %.2f\n", fixed);
    }
    if (mode.isEmpty() || mode == QLatin1String("handshakes"))
        std::printf("TLS handshakes for %d https rows on %d workers: %d\n", kRows, kThreads, runHandshakes());
    if (mode.isEmpty() || mode == QLatin1String("throttled"))
        std::printf("throttled export ratio: %.2f\n", runThrottled());
    return 0;
}
