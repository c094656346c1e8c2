// The supplier matrix: 2,000 rows at 5 local shops, each answering after 20 ms, one of them also
// throttled to 20 pages a second (429 with Retry-After 1 beyond), 5 threads per shop. Printed: the
// matrix's time over the time of the slowest shop priced alone in the same run (goal: at most 1.15),
// with every price checked in the matrix workbook.

#include "bench/BenchSheet.h"
#include "export/SupplierMatrixRun.h"
#include "tests/fixtures/TestHttpServer.h"
#include "workbook/Workbook.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
// The rows checked run from 2 to kRows + 1, one shop price per row and shop.
constexpr int kRows = bench::kSheetRows;
constexpr int kShops = 5;
constexpr int kThreads = 5;

// This window never asks the run to stop. Each time the run calls processPendingEvents it pumps
// the Qt event loop, so events queued for this thread are delivered while the run blocks.
class NullWindow : public RunWindow
{
public:
    void setLabel(RunLabel, const QString&) override {}
    bool stopRequested() const override { return false; }
    void processPendingEvents() override { QCoreApplication::processEvents(); }
};

// Shop s gives row r the price r + s.
std::unique_ptr<fixtures::TestHttpServer> Shop(int s, bool throttled)
{
    auto server = std::make_unique<fixtures::TestHttpServer>();
    server->route("/search", [s](const fixtures::HttpRequestRecord& r) {
        // The row is read from the digits after "q=P": "/search?q=P17" gives row 17, and shop s
        // answers 17 + s.
        const int row = r.target.mid(r.target.indexOf("q=P") + 3).toInt();
        fixtures::HttpReply reply =
            fixtures::HttpReply::ok("<ul><b>" + QByteArray::number(row + s) + "</b></ul>");
        // Each answer waits 20 ms before its first byte, so the shops differ only by the throttle.
        reply.delayBeforeFirstByteMs = 20;
        return reply;
    });
    // Only the last shop is throttled: 20 pages a second, with Retry-After "1" on refusals.
    if (throttled)
        server->setThrottle(20, "1");
    return server;
}

struct Run
{
    double ms = 0;
    int wrong = 0;
};

// Runs the matrix once over the shops listed in 'which'. It returns the wall time and the number
// of cells whose price differs from r + s.
Run Price(const std::vector<std::unique_ptr<fixtures::TestHttpServer>>& shops, const std::vector<int>& which)
{
    QTemporaryDir dir;
    // An empty bench.xlsx is created so the checked file exists; its rows come from the BenchSheet
    // factory handed to the run.
    QFile(dir.filePath(QStringLiteral("bench.xlsx"))).open(QIODevice::WriteOnly);
    SupplierMatrixInputs inputs;
    inputs.folderText = dir.path();
    inputs.checkedFiles = {QStringLiteral("bench.xlsx")};
    inputs.factorText = QStringLiteral("1");
    inputs.threadsPerShop = kThreads;
    for (const int s : which) {
        SiteFields site;
        site.searchpage = shops[size_t(s)]->url(QStringLiteral("/search?q={_codepart_}"));
        site.getstartline = QStringLiteral("<ul>");
        site.getprice = QStringLiteral("<b>{_price_}</b>");
        // The shop number is 90 + s and the name is "SHOP s", so every entry in the matrix is
        // distinct.
        inputs.shops << MatrixShop{90 + s, QStringLiteral("SHOP %1").arg(s), site, {}};
    }
    SupplierMatrixRun run(
        [](const QString&, const std::function<bool()>&) { return std::make_unique<bench::BenchSheet>(); });
    NullWindow window;
    const auto start = Clock::now();
    run.run(window, std::make_shared<InternetSession>(), inputs);
    Run result;
    result.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    // The matrix result is read back from bench.shops.xlsx, next to the input file.
    const auto book = Workbook::open(dir.filePath(QStringLiteral("bench.shops.xlsx")));
    // The shop at position i of 'which' fills column 4 + i. In the full run, shop 2 at row 10 must
    // read "12" in column 6.
    for (int r = 2; r <= kRows + 1; ++r)
        for (size_t i = 0; i < which.size(); ++i)
            if (book->cellText(r, 4 + int(i)) != QString::number(r + which[i]))
                ++result.wrong;
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::vector<std::unique_ptr<fixtures::TestHttpServer>> shops;
    for (int s = 0; s < kShops; ++s)
        shops.push_back(Shop(s, s == kShops - 1));
    // The full matrix runs first, then the throttled shop alone in the same process. The second
    // time is the denominator of the printed ratio.
    const Run all = Price(shops, {0, 1, 2, 3, 4});
    const Run alone = Price(shops, {kShops - 1});
    std::printf("matrix of %d rows at %d shops: %.0f ms, %d wrong prices; the throttled shop alone: %.0f ms, "
                "%d wrong\n",
                kRows, kShops, all.ms, all.wrong, alone.ms, alone.wrong);
    std::printf("matrix ratio: %.2f\n", all.ms / alone.ms);
    // The exit code depends only on wrong prices, not on the ratio goal.
    return all.wrong == 0 && alone.wrong == 0 ? 0 : 1;
}
