// A real comparison and a real price export against a local shop record every row; the export
// writes its change report.
#include "HistoryTestSupport.h"

#include "compare/ComparisonRun.h"
#include "export/PriceExportRun.h"
#include "harvest/SiteTable.h"
#include "history/PriceHistory.h"
#include "history/ShopStatistics.h"
#include "tests/compare/CompareTestSupport.h"
#include "tests/export/ExportTestSupport.h"
#include "tests/fixtures/ScriptedDialogs.h"
#include "tests/fixtures/TempDir.h"
#include "tests/fixtures/TestHttpServer.h"
#include "tests/harvest/SiteRowsScope.h"
#include "tests/tables/TablesTestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

using namespace historytest;
using fixtures::HttpReply;
using fixtures::HttpRequestRecord;
using fixtures::TestHttpServer;

namespace {

// A shop whose page for part "P<n>" holds the price n + shift (with a decimal comma) and for any
// other part no price.
class Shop
{
public:
    Shop()
    {
        server.route("/search", [this](const HttpRequestRecord& r) {
            const QByteArray code = r.target.mid(r.target.indexOf("q=") + 2);
            if (!code.startsWith('P'))
                return HttpReply::ok("<ul>sold out</ul>");
            const double price = code.mid(1).toDouble() + shift.load();
            return HttpReply::ok("<ul><b>" + QByteArray::number(price, 'f', 2).replace('.', ',') +
                                 "</b></ul>");
        });
    }
    QString siteTemplate() const
    {
        return MakeSiteTemplate({server.baseUrl(), server.url(QStringLiteral("/search?q={_codepart_}")),
                                 QStringLiteral("<ul>"), std::nullopt, std::nullopt,
                                 QStringLiteral("<b>{_price_}</b>")});
    }
    TestHttpServer server;
    std::atomic<double> shift{0};
};

std::unique_ptr<PriceHistory> OpenHistory(const fixtures::TempDir& dir)
{
    PriceHistory::Config config;
    config.filePath = dir.path("PriceHistory.sqlite");
    return std::make_unique<PriceHistory>(config);
}

TEST(HistoryOfRuns, EveryComparisonRowIsRememberedWithItsOutcomeAndThePriceBeforeTheFactor)
{
    fixtures::TempDir dir;
    Shop shop;
    // Row 0 finds a price, row 1 a page without one, row 2 no shop at all.
    const QString failing =
        MakeSiteTemplate({"http://127.0.0.1:1", "http://127.0.0.1:1/search?q={_codepart_}", "<ul>",
                          std::nullopt, std::nullopt, "<b>{_price_}</b>"});
    const QString noOffer =
        MakeSiteTemplate({shop.server.baseUrl(), shop.server.url("/search?q=X{_codepart_}"), "<ul>",
                          std::nullopt, std::nullopt, "<b>{_price_}</b>"});
    const sitetest::SiteRows rows({{0, shop.siteTemplate()}, {1, noOffer}, {2, failing}});
    comparetest::FakeComparisonWindow window({"SHOP A [DE]", "SHOP B [FR]", "SHOP C [PL]"});
    window.ticks = {true, true, true};
    auto history = OpenHistory(dir);
    ComparisonSettings settings;
    settings.factorText = "2";
    settings.deadline = std::chrono::milliseconds(3000);
    settings.folder = dir.folder();
    settings.history = history.get();

    ASSERT_TRUE(RunComparison("BOSCH", "P40", "[BOSCH] >P40< - Filter", window, settings));
    shop.shift = 2.5;
    ASSERT_TRUE(RunComparison("BOSCH", "P40", "[BOSCH] >P40< - Filter", window, settings));
    EXPECT_EQ(window.grid[1][0], "80") << "the grid shows the price times the factor";

    const QList<Observation> seen = history->observations("P40", "BOSCH");
    ASSERT_EQ(seen.size(), 6);
    QHash<int, QList<Observation>> byRow;
    for (const Observation& o : seen)
        byRow[o.shopRow] << o;
    ASSERT_EQ(byRow[0].size(), 2);
    EXPECT_EQ(byRow[0][0].price, 40.0) << "the shop's own price, before the factor";
    EXPECT_EQ(byRow[0][1].price, 42.5);
    EXPECT_EQ(byRow[0][0].factor, 2.0);
    EXPECT_EQ(byRow[0][0].shop, "SHOP A [DE]");
    EXPECT_EQ(byRow[0][0].source, ObservationSource::Compare);
    EXPECT_EQ(byRow[1][0].outcome, FetchOutcome::NoOffer);
    EXPECT_EQ(byRow[2][0].outcome, FetchOutcome::Failed);
    EXPECT_FALSE(byRow[2][0].price.has_value());

    const QList<ShopStatistics> stats = ComputeShopStatistics(seen, HistoryNowMs());
    ASSERT_EQ(stats.size(), 3);
    EXPECT_EQ(stats[0].change, 2.5);
    EXPECT_EQ(stats[0].observationCount, 2);
    EXPECT_FALSE(stats[2].lastPrice.has_value());
}

struct ExportRun
{
    fixtures::TempDir dir;
    Shop shop;
    tablestest::RecordingRunWindow window;
    PacingRules pacing;
    PriceExportRun run{&exporttest::TextSheet::open, std::chrono::milliseconds(5000), pacing};
    PriceExportRun::Inputs inputs;
    std::unique_ptr<PriceHistory> history = OpenHistory(dir);

    explicit ExportRun(const PacingRules& rules = {}) : pacing(rules)
    {
        inputs.folderText = dir.folder();
        inputs.site = ParseSiteTemplate(shop.siteTemplate());
        inputs.factorText = "1.5";
        inputs.editOnlyZeroPrices = [] { return false; };
        inputs.history = history.get();
        inputs.supplierIndex = 92;
        inputs.supplierCaption = "DEMO SHOP 1 (LOCAL)";
        // The change report takes the parts tables' separator, as the run report does.
        inputs.reportSeparator = "\t";
    }
    ~ExportRun()
    {
        run.stopWorkers();
        shop.server.stop();
        exporttest::NoAbandonedExportWorkersWithin(20000);
    }
    void exec(const QStringList& files)
    {
        inputs.checkedFiles = files;
        run.prepareWorkerSlots("3");
        run.run(window, std::make_shared<InternetSession>(), inputs);
        run.stopWorkers();
    }
};

TEST(HistoryOfRuns, APriceExportRemembersItsRowsAndReportsHowThePricesMoved)
{
    ExportRun e;
    // Seven rows on three workers: several batches.
    ASSERT_TRUE(e.dir.write("parts.tsv", "manufacturer\treference\tprice\nA\tP10\t\nA\tP20\t\nA\tX1\t\n"
                                         "B\tP30\t\nB\tP40\t\nB\tP50\t\nB\tP60\t\n"));
    e.exec({"parts.tsv"});
    EXPECT_TRUE(
        e.window.texts(RunLabel::Status)
            .contains(
                "Changes of [parts.tsv] :: Prices: 0 up, 0 down, 0 unchanged, 6 new, 0 no longer offered"));

    // The next day: one price up, one down, X1 offered now, P60 gone.
    e.shop.shift = 0;
    e.shop.server.route("/search", [](const HttpRequestRecord& r) {
        const QByteArray code = r.target.mid(r.target.indexOf("q=") + 2);
        static const QHash<QByteArray, QByteArray> prices = {{"P10", "12,00"}, {"P20", "18,00"},
                                                             {"X1", "5,00"},   {"P30", "30,00"},
                                                             {"P40", "40,00"}, {"P50", "50,00"}};
        return prices.contains(code) ? HttpReply::ok("<ul><b>" + prices.value(code) + "</b></ul>")
                                     : HttpReply::ok("<ul>sold out</ul>");
    });
    e.exec({"parts.tsv"});
    EXPECT_TRUE(
        e.window.texts(RunLabel::Status)
            .contains(
                "Changes of [parts.tsv] :: Prices: 1 up, 1 down, 3 unchanged, 1 new, 1 no longer offered"));

    const char* script = R"(
import csv, json, sys
with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:
    print(json.dumps(list(csv.reader(f, delimiter='\t'))))
)";
    const QJsonArray rows = RunPython(script, {e.dir.path("parts.changed.changes.csv")}).array();
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows[1], QJsonArray({"up", "P10", "A", "10", "12", "20.00"}));
    EXPECT_EQ(rows[2], QJsonArray({"down", "P20", "A", "20", "18", "-10.00"}));
    EXPECT_EQ(rows[3], QJsonArray({"new", "X1", "A", "", "5", ""}));
    EXPECT_EQ(rows[4], QJsonArray({"no longer offered", "P60", "B", "60", "", ""}));

    const QList<Observation> p10 = e.history->observations("P10", "A");
    ASSERT_EQ(p10.size(), 2);
    EXPECT_EQ(p10[0].source, ObservationSource::Export);
    EXPECT_EQ(p10[0].shopRow, 92);
    EXPECT_EQ(p10[0].shop, "DEMO SHOP 1 (LOCAL)");
    EXPECT_EQ(p10[0].factor, 1.5);
    EXPECT_EQ(p10[1].price, 12.0) << "before the factor";
}

// A stop keeps every row whose request ended before it, with its outcome, in the interrupted copy's
// report and in the history; the row still being asked is not written.
TEST(HistoryOfRuns, AStoppedExportKeepsTheRowsSettledBeforeTheStop)
{
    // Refused rows end at their first refusal, the shop given up at once: a slower row keeps the
    // batch waiting meanwhile (with retries the shop's slowed rate would hold them back behind it).
    PacingRules oneTry;
    oneTry.maxTries = 1;
    oneTry.refusalsToGiveUp = 1;
    ExportRun e(oneTry);
    std::atomic<int> refused{0};
    // The refusals are held until all four are asked, so that a slow machine cannot give the shop
    // up before the last of them is sent (they would end "not asked" instead).
    std::mutex asked;
    std::condition_variable allAsked;
    int arrivals = 0;
    e.shop.server.route("/search", [&](const HttpRequestRecord& r) {
        const QByteArray code = r.target.mid(r.target.indexOf("q=") + 2);
        if (code.startsWith('R')) {
            {
                std::unique_lock lock(asked);
                ++arrivals;
                allAsked.notify_all();
                allAsked.wait_for(lock, std::chrono::seconds(10), [&] { return arrivals >= 4; });
            }
            ++refused;
            HttpReply reply = HttpReply::withStatus(429, "Too Many Requests", "slow down");
            reply.headers << qMakePair(QByteArray("Retry-After"), QByteArray("0"));
            return reply;
        }
        HttpReply reply = HttpReply::ok("<ul><b>" + code.mid(1) + ",00</b></ul>");
        if (code == "P99")
            reply.delayBeforeFirstByteMs = 3000;
        return reply;
    });
    ASSERT_TRUE(e.dir.write("s.tsv", "manufacturer\treference\tprice\nA\tP10\t\nA\tR2\t\nA\tR3\t\n"
                                     "A\tR4\t\nA\tR5\t\nA\tP99\t\n"));
    e.window.onEvents = [&e, &refused] {
        // Every refused row answered: let the answers reach their workers, then stop.
        if (refused >= 4 && !e.window.stop) {
            QThread::msleep(200);
            e.window.stop = true;
        }
    };
    e.inputs.checkedFiles = {"s.tsv"};
    e.run.prepareWorkerSlots("6");
    EXPECT_THROW(e.run.run(e.window, std::make_shared<InternetSession>(), e.inputs), StopExportData);
    e.run.stopWorkers();

    EXPECT_EQ(e.dir.read("s.interrupted.report.csv"),
              QByteArray("\xEF\xBB\xBFrow\tmanufacturer\treference\toutcome\ttries\tstatus\tprice\treason\r\n"
                         "2\tA\tP10\tpriced\t1\t200\t10\t\r\n"
                         "3\tA\tR2\trefused\t1\t429\t\t\r\n"
                         "4\tA\tR3\trefused\t1\t429\t\t\r\n"
                         "5\tA\tR4\trefused\t1\t429\t\t\r\n"
                         "6\tA\tR5\trefused\t1\t429\t\t\r\n"));
    EXPECT_EQ(exporttest::ReadCopy(e.dir.path("s.interrupted.xlsx")).value({2, 3}), "n:15");
    e.history->flush();
    for (const char* part : {"R2", "R3", "R4", "R5"}) {
        SCOPED_TRACE(part);
        const QList<Observation> seen = e.history->observations(part, "A");
        ASSERT_EQ(seen.size(), 1);
        EXPECT_EQ(seen[0].outcome, FetchOutcome::Refused);
    }
    EXPECT_EQ(e.history->observations("P10", "A").size(), 1);
    EXPECT_TRUE(e.history->observations("P99", "A").isEmpty()) << "still being asked at the stop";
}

// A change report that cannot be written is said at the run's end, and the last status keeps it.
TEST(HistoryOfRuns, AChangeReportThatCannotBeWrittenIsToldAtTheEnd)
{
    ExportRun e;
    fixtures::ScriptedDialogs dialogs;
    ASSERT_TRUE(e.dir.write("parts.tsv", "manufacturer\treference\tprice\nA\tP10\t\n"));
    ASSERT_TRUE(QDir(e.dir.folder()).mkdir("parts.changed.changes.csv"));
    e.exec({"parts.tsv"});

    EXPECT_TRUE(e.dir.exists("parts.changed.xlsx")) << "the copy is saved all the same";
    ASSERT_EQ(e.run.reportFailures().size(), 1);
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_TRUE(dialogs.shown[0].startsWith("A change report could not be written:\n"))
        << dialogs.shown[0].toStdString();
    EXPECT_EQ(e.window.label(RunLabel::Status),
              "Prices done :: 1 priced, 0 no offer, 0 refused, 0 failed (a report could not be written)");
}

} // namespace
