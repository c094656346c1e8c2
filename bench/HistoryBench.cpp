// The price history's three figures, each against a baseline measured in the same run:
//  - history overhead: the 2,000-row price export (5 workers, shop answering after 20 ms) with
//    recording and its change report, over the same export without (goal: at most 1.02);
//  - history query: one part's history at 96 shops out of 10,000,000 observations (a year of daily
//    observations, generated once into build/bench/history-10m.sqlite), median time to the
//    window's data (observations, per-shop statistics, chart lines; goal 20 ms), over the plain
//    SQL a user's tool would run on the observations view; and the window shown after the action
//    (goal 200 ms);
//  - bytes per observation: the file after recording 480,000 observations in comparison-sized
//    batches (goal at most 80), over a plain table of the documented columns with its index.
//
//  - alert overhead: the same export with recording, then 10,000 alert rules evaluated on its
//    2,000 rows (5 rules on each part: below, above, change, new low, no longer offered), over the
//    export alone (goal: at most 1.02).
//
//   history_bench [overhead|query|size|alerts]...   (all four without arguments)

#include "bench/BenchSheet.h"
#include "export/PriceExportRun.h"
#include "history/AlertRule.h"
#include "history/HistoryChartModel.h"
#include "history/PriceHistory.h"
#include "history/PriceHistoryStore.h"
#include "history/PriceHistoryWindow.h"
#include "history/ShopStatistics.h"
#include "tests/fixtures/TestHttpServer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMap>
#include <QPair>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
// Milliseconds elapsed since start on the steady clock, as a double.
double MsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}
// Sorts its own copy and returns the upper middle value: the second smallest of 3, index 2 of 4.
// An empty list gives 0.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// --- overhead --------------------------------------------------------------------------------------

constexpr int kRows = bench::kSheetRows;

using bench::BenchSheet;

// Keeps only the text last set on the status label, so each pass can print the export's final
// status. It never asks to stop.
class NullWindow : public RunWindow
{
public:
    void setLabel(RunLabel label, const QString& text) override
    {
        if (label == RunLabel::Status)
            status = text;
    }
    bool stopRequested() const override { return false; }
    void processPendingEvents() override { QCoreApplication::processEvents(); }
    QString status;
};

// Times one export against the server. history may be null for the baseline, and status, when
// given, receives the last status text. Only run.run is timed; stopping the workers comes after
// the clock is read.
double ExportMs(const fixtures::TestHttpServer& server, HistorySink* history, QString* status)
{
    QTemporaryDir dir;
    // An empty bench.xlsx is left in the temporary folder. The factory passed next returns a
    // BenchSheet whatever path it is given.
    QFile(dir.filePath(QStringLiteral("bench.xlsx"))).open(QIODevice::WriteOnly);
    PriceExportRun run(
        [](const QString&, const std::function<bool()>&) { return std::make_unique<BenchSheet>(); });
    // The inputs come from bench::BenchInputs; the history sink, supplier index 92 and its caption
    // are then set on top.
    PriceExportRun::Inputs inputs = bench::BenchInputs(server, dir.path());
    inputs.history = history;
    inputs.supplierIndex = 92;
    inputs.supplierCaption = QStringLiteral("BENCH SHOP");
    NullWindow window;
    run.prepareWorkerSlots(QStringLiteral("5"));
    // The session is made before the clock starts, so its creation is not part of the figure.
    const auto session = std::make_shared<InternetSession>();
    const auto start = Clock::now();
    run.run(window, session, inputs);
    const double ms = MsSince(start);
    run.stopWorkers();
    if (status)
        *status = window.status;
    return ms;
}

// Runs three alternating passes of the same export, without and with recording into a file next to
// the benchmark. The ratio is the median with recording over the median without.
void Overhead(const QString& folder)
{
    fixtures::TestHttpServer server;
    // Each search answers after 20 ms, so the export's time is mostly spent waiting on the shop.
    server.route("/search", [](const fixtures::HttpRequestRecord&) {
        fixtures::HttpReply reply = fixtures::HttpReply::ok("<ul><b>12,50</b></ul>");
        reply.delayBeforeFirstByteMs = 20;
        return reply;
    });
    const QString file = folder + QStringLiteral("history-overhead.sqlite");
    // The file is removed first so recording starts from an empty history. The same PriceHistory
    // then serves all three recording passes.
    QFile::remove(file);
    PriceHistory::Config config;
    config.filePath = file;
    PriceHistory history(config);
    std::vector<double> with;
    std::vector<double> without;
    QString status;
    // Side by side, alternating, so a change in the machine's load hits both.
    for (int pass = 0; pass < 3; ++pass) {
        // The baseline pass goes first in each pair and gets neither history nor status.
        without.push_back(ExportMs(server, nullptr, nullptr));
        with.push_back(ExportMs(server, &history, &status));
        std::printf("  pass %d: without %.0f ms, with %.0f ms (%s)\n", pass + 1, without.back(), with.back(),
                    qPrintable(status));
        std::fflush(stdout);
    }
    std::printf("history overhead: median with recording %.0f ms, without %.0f ms\n", Median(with),
                Median(without));
    // For example, 8160 / 8040 = 1.015 meets the goal; 8300 / 8040 = 1.032 does not.
    std::printf("history overhead ratio (with / without): %.3f (goal <= 1.02)\n",
                Median(with) / Median(without));
}

// --- alert overhead --------------------------------------------------------------------------------

void AlertOverhead(const QString& folder)
{
    // Uses the same 20 ms shop as Overhead, but the history file gets its rules before any export.
    fixtures::TestHttpServer server;
    server.route("/search", [](const fixtures::HttpRequestRecord&) {
        fixtures::HttpReply reply = fixtures::HttpReply::ok("<ul><b>12,50</b></ul>");
        reply.delayBeforeFirstByteMs = 20;
        return reply;
    });
    const QString file = folder + QStringLiteral("history-alerts.sqlite");
    QFile::remove(file);
    PriceHistory::Config config;
    config.filePath = file;
    PriceHistory history(config);
    int rules = 0;
    // Rows 2 to kRows + 1 name parts P2 onward, five rules each, so the loop adds 5 × kRows rules.
    // For example, row 2 gets rules on P2 with values 13, 20, 5, 30 and 5.
    for (int row = 2; row <= kRows + 1; ++row) {
        for (const AlertCondition condition :
             {AlertCondition::Below, AlertCondition::Above, AlertCondition::Change, AlertCondition::NewLow,
              AlertCondition::GoneFromOffer}) {
            AlertRule rule;
            rule.brand = QStringLiteral("BOSCH");
            rule.part = QStringLiteral("P%1").arg(row);
            rule.condition = condition;
            // Below gets 13, Above gets 20, and every other condition gets 5; NewLow is then
            // overwritten with 30 on the next lines.
            rule.value = condition == AlertCondition::Below   ? 13
                         : condition == AlertCondition::Above ? 20
                                                              : 5;
            if (condition == AlertCondition::NewLow)
                rule.value = 30;
            history.addRule(rule);
            ++rules;
        }
    }
    std::vector<double> exports;
    std::vector<double> evaluations;
    for (int pass = 0; pass < 3; ++pass) {
        // Each pass gets a new RunObservations wrapping the history, which gathers what the export
        // reports; the export is timed through it.
        RunObservations seen(&history);
        exports.push_back(ExportMs(server, &seen, nullptr));
        const auto start = Clock::now();
        // Evaluation is timed apart from the export, over just this pass's observations.
        const QList<FiredAlert> fired = history.evaluateAlerts(seen.observations());
        evaluations.push_back(MsSince(start));
        std::printf("  pass %d: export %.0f ms, %d rules on %d rows %.0f ms, %d alerts\n", pass + 1,
                    exports.back(), rules, int(seen.observations().size()), evaluations.back(),
                    int(fired.size()));
        std::fflush(stdout);
    }
    std::printf("alert overhead: median export %.0f ms, evaluation %.0f ms\n", Median(exports),
                Median(evaluations));
    // The median evaluation is added to the median export: 8000 ms of export and 40 ms of
    // evaluation give 8040 / 8000 = 1.005.
    std::printf("alert overhead ratio ((export + evaluation) / export): %.3f (goal <= 1.02)\n",
                (Median(exports) + Median(evaluations)) / Median(exports));
}

// --- query -----------------------------------------------------------------------------------------

constexpr int kShops = 96;
// Days of observations, one per part and shop each day.
constexpr int kDays = 365;
constexpr int kParts = 286;                // 96 x 365 x 286 = 10,021,440 observations
constexpr qint64 kEndMs = 1796083200000LL; // 2026-12-01T00:00:00Z

// Any failing statement prints the SQL and the driver's error, then ends the whole program with
// code 1.
void Exec(QSqlQuery& q, const QString& sql)
{
    if (!q.exec(sql)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(sql), qPrintable(q.lastError().text()));
        std::exit(1);
    }
}

// A year of daily observations of kParts parts at kShops shops, in the order they would be
// recorded (day by day), made by SQLite itself in one statement.
void Generate(const QString& file)
{
    QFile::remove(file);
    // Opening the store and releasing it at once leaves the file with the store's own tables,
    // which the statements below fill directly.
    PriceHistoryStore::openFile(file).reset();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("generate"));
        db.setDatabaseName(file);
        db.open();
        QSqlQuery q(db);
        // No journal and no syncing: a file left incomplete fails the count check in Query and is
        // generated again. A negative cache_size is in KiB, about 2 GB here.
        Exec(q, "PRAGMA journal_mode=OFF");
        Exec(q, "PRAGMA synchronous=OFF");
        Exec(q, "PRAGMA cache_size=-2000000");
        // All inserts share one transaction, committed once at the end.
        Exec(q, "BEGIN");
        // Shops get ids 1 to 96, shop_row 0 to 95, and names SHOP 0 to SHOP 95.
        Exec(q, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                               "INSERT INTO shops (id, shop_row, shop) SELECT i + 1, i, 'SHOP ' || i FROM n")
                    .arg(kShops - 1));
        // Parts get ids 1 to 286 and names P 100000 to P 100285, all under BRAND.
        Exec(q, QStringLiteral(
                    "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                    "INSERT INTO parts (id, brand, part) SELECT i + 1, 'BRAND', 'P ' || (100000 + i) FROM n")
                    .arg(kParts - 1));
        const auto start = Clock::now();
        // Day 364 lands on kEndMs plus shop × 1000 ms, and each earlier day falls one day before.
        // About one row in fifty is outcome 3 with no price; the rest cost 10.25 to 409.25 and
        // change every five days. Part 1, shop 1, day 0 gives (7 + 13) % 50 = 20, so it is priced
        // at 10 + (31 + 17) % 400 + 0.25 = 58.25.
        Exec(q, QStringLiteral(
                    "WITH RECURSIVE d(day) AS (SELECT 0 UNION ALL SELECT day + 1 FROM d WHERE day < %1), "
                    "p(part) AS (SELECT 1 UNION ALL SELECT part + 1 FROM p WHERE part < %2), "
                    "s(shop) AS (SELECT 1 UNION ALL SELECT shop + 1 FROM s WHERE shop < %3) "
                    "INSERT INTO samples (part_id, shop_id, observed_ms, source, outcome, price, factor) "
                    "SELECT part, shop, %4 - (%1 - day) * 86400000 + shop * 1000, 0, "
                    "CASE WHEN (part * 7 + shop * 13 + day) % 50 = 0 THEN 3 ELSE 0 END, "
                    "CASE WHEN (part * 7 + shop * 13 + day) % 50 = 0 THEN NULL "
                    "ELSE 10 + ((part * 31 + shop * 17 + (day / 5) * 3) % 400) + 0.25 END, 1 "
                    "FROM d, p, s ORDER BY day, part, shop")
                    .arg(kDays - 1)
                    .arg(kParts)
                    .arg(kShops)
                    .arg(kEndMs));
        Exec(q, "COMMIT");
        std::printf("  generated %d observations in %.1f s\n", kShops * kDays * kParts,
                    MsSince(start) / 1000);
        // The query and connection are finished before removeDatabase, so nothing still uses the
        // connection name.
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("generate"));
}

void Query(const QString& folder)
{
    const QString file = folder + QStringLiteral("history-10m.sqlite");
    {
        // The file is reused when it exists, opens, and holds exactly 96 × 365 × 286 observations.
        // Otherwise, or if opening throws HistoryError, it is generated again.
        bool ready = QFileInfo::exists(file);
        if (ready) {
            try {
                ready =
                    PriceHistoryStore::openFile(file)->observationCount() == qint64(kShops) * kDays * kParts;
            } catch (const HistoryError&) {
                ready = false;
            }
        }
        if (!ready)
            Generate(file);
    }
    std::printf("  %s: %.0f MB\n", qPrintable(file), double(QFileInfo(file).size()) / 1e6);
    auto store = PriceHistoryStore::openFile(file);
    const qint64 now = kEndMs;
    // Two ranges are measured back from the end time, each with its own plain connection.
    for (const HistoryRange range : {HistoryRange::Days90, HistoryRange::Year}) {
        const qint64 since = HistoryRangeStart(range, now);
        std::vector<double> ours;
        std::vector<double> reads;
        std::vector<double> plain;
        int rows = 0;
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("plain"));
        db.setDatabaseName(file);
        db.open();
        // Each range reads 21 parts, spread by a step of 37: i = 1 reads P 100037, and i = 8 reads
        // P 100010 since 296 % 286 = 10.
        for (int i = 0; i < 21; ++i) {
            const QString part = QStringLiteral("P %1").arg(100000 + (i * 37) % kParts);
            auto start = Clock::now();
            const QList<Observation> seen = store->observations(part, QStringLiteral("BRAND"), since);
            // reads covers only the store read; ours adds the per-shop statistics and chart lines,
            // which make up the window's full data.
            reads.push_back(MsSince(start));
            const QList<ShopStatistics> stats = ComputeShopStatistics(seen, now);
            const QList<ChartSeries> series = BuildChartSeries(seen);
            ours.push_back(MsSince(start));
            rows = int(seen.size());
            // Every generated part has rows at all 96 shops, so any other count is printed as
            // unexpected.
            if (stats.size() != kShops || series.size() != kShops)
                std::printf("  unexpected: %d shops\n", int(stats.size()));

            // The plain query is prepared anew each time, as a separate tool would run it, so its
            // time includes preparing.
            start = Clock::now();
            QSqlQuery q(db);
            q.setForwardOnly(true);
            q.prepare(
                QStringLiteral("SELECT * FROM observations WHERE part = ? AND brand = ? AND observed_at >= ? "
                               "ORDER BY observed_at"));
            q.addBindValue(part);
            q.addBindValue(QStringLiteral("BRAND"));
            q.addBindValue(range == HistoryRange::All ? QString() : ObservationTimeText(since));
            q.exec();
            int n = 0;
            while (q.next()) {
                // Every value of the first ten columns is fetched, so the plain SQL pays for
                // reading rows, not only for stepping through them.
                for (int c = 0; c < 10; ++c)
                    q.value(c);
                ++n;
            }
            plain.push_back(MsSince(start));
        }
        // The handle is cleared before removeDatabase, so no copy of the connection stays in use.
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("plain"));
        std::printf("history query (%s, %d observations of one part): median %.1f ms (goal <= 20 ms; reading "
                    "%.1f ms); "
                    "plain SQL on the observations view %.1f ms; ratio %.2f\n",
                    qPrintable(HistoryRangeName(range)), rows, Median(ours), Median(reads), Median(plain),
                    Median(ours) / Median(plain));
    }

    // The window, from the action to its first paint, on the same file.
    PriceHistory::Config config;
    config.filePath = file;
    PriceHistory history(config);
    // This call comes before the loop, so the timed windows find the history already open.
    history.observations(QStringLiteral("P 100001"), QStringLiteral("BRAND"),
                         kEndMs); // opened, as in the program
    std::vector<double> shown;
    std::vector<double> blank;
    // Takes five samples of each: an empty widget of the same size first, then the history window.
    // Each is timed from creation to a grab after it is exposed.
    for (int i = 0; i < 5; ++i) {
        auto start = Clock::now();
        {
            QWidget empty;
            empty.resize(980, 720);
            empty.show();
            if (!QTest::qWaitForWindowExposed(&empty))
                std::printf("  the empty window was not shown\n");
            // Grabbing renders the widget, so the time includes a full paint, not just mapping the
            // window.
            empty.grab();
        }
        blank.push_back(MsSince(start));
        start = Clock::now();
        // The window asks for observations through this callback; the history object outlives
        // every window made here.
        PriceHistoryWindow window([&history](const QString& part, const QString& brand, qint64 since) {
            return history.observations(part, brand, since);
        });
        // Shows parts P 100010 to P 100014, one per sample, so no sample repeats the part before
        // it.
        window.showPart(QStringLiteral("BRAND"), QStringLiteral("P %1").arg(100010 + i));
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            std::printf("  the history window was not shown\n");
        window.grab();
        shown.push_back(MsSince(start));
    }
    std::printf(
        "history window shown (90 days, 96 shops): median %.0f ms (goal <= 200 ms); an empty window of "
        "its size %.0f ms; ratio %.1f\n",
        Median(shown), Median(blank), Median(shown) / Median(blank));
}

// --- size ------------------------------------------------------------------------------------------

qint64 FileBytes(const QString& file)
{
    // Adds the main file and its write-ahead log, since recorded pages may still sit in the log.
    return QFileInfo(file).size() + QFileInfo(file + QStringLiteral("-wal")).size();
}

void Size(const QString& folder)
{
    const QString ours = folder + QStringLiteral("history-size.sqlite");
    const QString flat = folder + QStringLiteral("history-size-flat.sqlite");
    // Both files are removed along with their WAL and shared-memory files, so each starts empty.
    for (const QString& f : {ours, flat}) {
        QFile::remove(f);
        QFile::remove(f + QStringLiteral("-wal"));
        QFile::remove(f + QStringLiteral("-shm"));
    }
    // 50 parts × 100 days × 96 shops = 480,000 observations.
    constexpr int kSizeParts = 50;
    constexpr int kSizeDays = 100;
    qint64 count = 0;
    {
        auto store = PriceHistoryStore::openFile(ours);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("flat"));
        db.setDatabaseName(flat);
        db.open();
        QSqlQuery q(db);
        // The plain table also uses WAL, matching the way FileBytes counts both files.
        Exec(q, "PRAGMA journal_mode=WAL");
        Exec(q, "CREATE TABLE observations (id INTEGER PRIMARY KEY, observed_at TEXT NOT NULL, source TEXT "
                "NOT NULL, "
                "shop_row INTEGER NOT NULL, shop TEXT NOT NULL, brand TEXT NOT NULL, part TEXT NOT NULL, "
                "price REAL, "
                "factor REAL NOT NULL, outcome TEXT NOT NULL)");
        // A single index on part, brand, shop_row and observed_at is the plain table's means of
        // finding one part's history.
        Exec(q, "CREATE INDEX observations_by_part ON observations (part, brand, shop_row, observed_at)");
        QSqlQuery insert(db);
        insert.prepare(
            "INSERT INTO observations (observed_at, source, shop_row, shop, brand, part, price, factor, "
            "outcome) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
        // One comparison of a part at 96 shops a batch, day after day: as the program records.
        for (int day = 0; day < kSizeDays; ++day) {
            for (int p = 0; p < kSizeParts; ++p) {
                QList<Observation> batch;
                for (int s = 0; s < kShops; ++s) {
                    Observation o;
                    // Each observation is stamped kEndMs plus whole days, one minute per part and
                    // one millisecond per shop. Day 1, part 2, shop 5 is kEndMs + kDayMs + 120000
                    // + 5.
                    o.observedMs = kEndMs + qint64(day) * kDayMs + p * 60000 + s;
                    o.shopRow = s;
                    o.shop = QStringLiteral("WWW.SHOP%1.EXAMPLE [DE]").arg(s);
                    o.brand = QStringLiteral("ARVELTA");
                    o.part = QStringLiteral("0 992 %1").arg(383000 + p);
                    // One observation in twenty has no offer and no price; day 0, part 0, shop 0
                    // is one of them.
                    o.outcome = (p + s + day) % 20 == 0 ? FetchOutcome::NoOffer : FetchOutcome::Priced;
                    if (o.outcome == FetchOutcome::Priced)
                        o.price = 10 + ((p * 31 + s * 17 + day / 5 * 3) % 400) + 0.37;
                    batch << o;
                }
                store->record(batch);
                // The plain table gets one transaction per batch, matching the one record call per
                // batch on the store.
                Exec(q, "BEGIN");
                for (const Observation& o : batch) {
                    insert.addBindValue(ObservationTimeText(o.observedMs));
                    insert.addBindValue(ObservationSourceName(o.source));
                    insert.addBindValue(o.shopRow);
                    insert.addBindValue(o.shop);
                    insert.addBindValue(o.brand);
                    insert.addBindValue(o.part);
                    // A missing price is bound as a null double.
                    insert.addBindValue(o.price ? QVariant(*o.price)
                                                : QVariant(QMetaType::fromType<double>()));
                    insert.addBindValue(o.factor);
                    insert.addBindValue(FetchOutcomeName(o.outcome));
                    insert.exec();
                }
                Exec(q, "COMMIT");
                count += batch.size();
            }
        }
        // A truncating checkpoint moves the log into the main file and empties it before the size
        // is read.
        Exec(q, "PRAGMA wal_checkpoint(TRUNCATE)");
        insert.finish();
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("flat"));
    {
        // The program's own connection checkpoints when it closes.
        auto store = PriceHistoryStore::openFile(ours);
    }
    // Both totals are divided by the same count, 480,000 when every batch was written.
    const double perOurs = double(FileBytes(ours)) / double(count);
    const double perFlat = double(FileBytes(flat)) / double(count);
    std::printf(
        "history size: %lld observations, %.1f bytes per observation (goal <= 80); the documented columns "
        "in one plain table %.1f bytes; ratio %.2f\n",
        static_cast<long long>(count), perOurs, perFlat, perOurs / perFlat);
}

} // namespace

int main(int argc, char** argv)
{
    // Defaults to the offscreen platform unless QT_QPA_PLATFORM is already set, so the window
    // timing runs without a display.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    // Generated files stay beside the benchmark, in the build folder.
    const QString folder = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    // The arguments pick the sections and their order. With none, all four run; an unknown name
    // does nothing.
    QStringList which = app.arguments().mid(1);
    if (which.isEmpty())
        which = {QStringLiteral("overhead"), QStringLiteral("query"), QStringLiteral("size"),
                 QStringLiteral("alerts")};
    for (const QString& w : which) {
        if (w == QLatin1String("overhead"))
            Overhead(folder);
        else if (w == QLatin1String("query"))
            Query(folder);
        else if (w == QLatin1String("size"))
            Size(folder);
        else if (w == QLatin1String("alerts"))
            AlertOverhead(folder);
        // Output is flushed after each section, so its lines appear even if a later section exits
        // early.
        std::fflush(stdout);
    }
    return 0;
}
