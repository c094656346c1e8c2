// Parts table export of one brand of 1,000,000 parts against the command-line client on the same
// server: `mariadb --batch --quick -e "<the same query>" > file` (the baseline), timed side by side
// in alternating rounds. Also the export's peak memory against the size of the table it wrote.
// Goals: time ratio at most 1.5, peak memory at most 3 times the CSV's size.
// The last line gives the median time ratio.
//
//   parts_table_bench [parts]   (default 1000000; needs the `mariadb` client on the PATH)

#include "catalogue/CatalogueConnection.h"
#include "catalogue/CatalogueQuery.h"
#include "tables/PartsTableExport.h"
#include "tests/catalogue/CatalogueTestSupport.h"
#include "tests/fixtures/MariaDbServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// With three rounds, the median is the middle value.
constexpr int kRounds = 3;
// GAID takes the values 100 to 139, giving the export that many trade groups.
constexpr int kGroups = 40;

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM").
qint64 statusKiB(const char* field)
{
    // This function returns -1 when the status file can't be read or the field isn't in it.
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Starts a new peak: the kernel sets the high-water mark back to the present size.
void resetPeak()
{
    // If clear_refs can't be opened, nothing is written and VmHWM keeps the peak since the process
    // started.
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// This window records only the last Progress text and counts event passes. It never pumps the
// event loop and never asks to stop.
class BenchWindow : public RunWindow
{
public:
    void setLabel(RunLabel label, const QString& text) override
    {
        if (label == RunLabel::Progress)
            lastProgress = text;
    }
    bool stopRequested() const override { return false; }
    void processPendingEvents() override { ++eventPasses; }

    QString lastProgress;
    int eventPasses = 0;
};

// The vector is taken by value so sorting leaves the caller's copy alone. With an even count this
// returns the upper of the two middle values; it needs at least one value.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double mib(qint64 bytes)
{
    return double(bytes) / (1024.0 * 1024.0);
}

} // namespace

// Run is declared ahead so that main can wrap it in a try and turn any exception into exit code 1.
int Run(int argc, char** argv);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    try {
        return Run(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "parts_table_bench: %s\n", error.what());
        return 1;
    }
}

int Run(int argc, char** argv)
{
    // A non-numeric argument parses as 0, which fails the check below and exits with usage code 2.
    const int parts = argc > 1 ? QByteArray(argv[1]).toInt() : 1000000;
    const QString client = QStandardPaths::findExecutable(QStringLiteral("mariadb"));
    if (parts < 1 || client.isEmpty()) {
        std::fprintf(stderr, "usage: %s [parts]; the mariadb client must be on the PATH\n", argv[0]);
        return 2;
    }

    QElapsedTimer timer;
    timer.start();
    const cataloguetest::TestCatalogue catalogue = cataloguetest::CreateCatalogue(QStringLiteral("bench"));
    // Part numbers of 10 to 13 characters with blanks and leading zeros, spread over the groups.
    catalogue.exec(
        {QStringLiteral("INSERT INTO SUPPLIERS (SUPID, BRAND) VALUES (1,'BOSCH'),(2,'OTHER')"),
         QStringLiteral(
             "INSERT INTO PARTS (ARTID, SUPID, GAID, CODEPART, FREECODEPART) "
             "SELECT seq, 1, 100 + seq % %1, CONCAT('0 ', LPAD(seq * 7919 % 1000003, 7, '0'), ' ', "
             "seq % 97), CONCAT('0', LPAD(seq * 7919 % 1000003, 7, '0'), seq % 97) "
             "FROM seq_1_to_%2")
             .arg(kGroups)
             .arg(parts),
         QStringLiteral("INSERT INTO PARTS (ARTID, SUPID, GAID, CODEPART, FREECODEPART) "
                        "SELECT %1 + seq, 2, 100, CONCAT('X', seq), CONCAT('X', seq) FROM seq_1_to_1000")
             .arg(parts)});
    // The 1,000 brand-2 parts, with ARTIDs above 'parts', must stay out of the BOSCH export. The
    // progress check in runExport expects exactly 'parts'.
    std::printf("catalogue: %d parts of one brand loaded in %.1f s\n", parts, timer.elapsed() / 1000.0);

    const fixtures::MariaDbInfo& server = fixtures::MariaDb();
    CatalogueConnection connection;
    cataloguetest::PointAt(connection, catalogue);
    connection.setReadTimeout(0);
    connection.Open();

    QTemporaryDir folder;
    PartsTableSettings settings;
    settings.folder = folder.path();
    settings.brandsTitle = QStringLiteral("BRANDS [1]");
    settings.brands = {{QStringLiteral("BOSCH"), 1}};
    settings.tradeGroupName = [](int gaid) { return QStringLiteral("Trade group %1").arg(gaid); };
    const QString table = folder.filePath(QStringLiteral("BOSCH.csv"));
    const QString baselineFile = folder.filePath(QStringLiteral("baseline.tsv"));
    // The client runs the export's own query, joined into one statement, so both sides read the
    // same rows.
    const QString statement = PartsTableQuery(1, QString()).join(QLatin1Char('\n'));
    const QStringList clientArgs{QStringLiteral("--host=") + server.host,
                                 QStringLiteral("--port=") + QString::number(server.port),
                                 QStringLiteral("--user=") + catalogue.account.user,
                                 QStringLiteral("--password=") + catalogue.account.password,
                                 QStringLiteral("--database=") + catalogue.database,
                                 QStringLiteral("--batch"),
                                 QStringLiteral("--quick"),
                                 QStringLiteral("-e"),
                                 statement};

    // Each baseline run overwrites baseline.tsv. Its time includes starting the client process. A
    // failed client ends the whole benchmark.
    const auto runBaseline = [&]() -> double {
        QProcess mariadb;
        mariadb.setStandardOutputFile(baselineFile);
        QElapsedTimer t;
        t.start();
        mariadb.start(client, clientArgs);
        if (!mariadb.waitForFinished(-1) || mariadb.exitCode() != 0) {
            std::fprintf(stderr, "mariadb client failed: %s\n", mariadb.readAllStandardError().constData());
            std::exit(1);
        }
        return t.nsecsElapsed() / 1e6;
    };
    // These values are shared with runExport by reference and set only in the round that measures
    // memory.
    qint64 peakKiB = 0, startKiB = 0;
    const auto runExport = [&](bool measureMemory) -> double {
        BenchWindow window;
        if (measureMemory) {
            // The resident size is read before the reset, so peak minus start is what the export
            // itself added.
            startKiB = statusKiB("VmRSS");
            resetPeak();
        }
        QElapsedTimer t;
        t.start();
        // The export writes BOSCH.csv into the temporary folder; the size printed later is read
        // from that path.
        PartsTableExport(connection.query(), window, settings).run();
        const double ms = t.nsecsElapsed() / 1e6;
        if (measureMemory)
            peakKiB = statusKiB("VmHWM");
        // A final Progress text other than "PROGRESS FOR ACTIVE BRAND :: parts" means the export
        // stopped short, and the benchmark exits with 1.
        if (window.lastProgress != QStringLiteral("PROGRESS FOR ACTIVE BRAND :: %1").arg(parts)) {
            std::fprintf(stderr, "export ended at \"%s\"\n", qPrintable(window.lastProgress));
            std::exit(1);
        }
        std::printf("  export: %d event passes\n", window.eventPasses);
        return ms;
    };

    std::printf("baseline: %s --batch --quick -e \"<the export's query>\" > file, same server\n",
                qPrintable(QFileInfo(client).fileName()));
    // This first untimed baseline run warms the server, so neither side pays for a cold cache in
    // the rounds.
    runBaseline(); // warms the server's caches for both
    std::vector<double> exportMs, baselineMs, ratios;
    for (int round = 0; round < kRounds; ++round) {
        // Export and baseline alternate within each round. Memory is measured only in the first
        // export; later rounds record time only.
        const double e = runExport(round == 0);
        const double b = runBaseline();
        exportMs.push_back(e);
        baselineMs.push_back(b);
        // Per-round ratios are kept separately, so the last line is the median of ratios, not the
        // ratio of the medians.
        ratios.push_back(e / b);
        std::printf("round %d: export %.0f ms, baseline %.0f ms, ratio %.2f\n", round + 1, e, b, e / b);
    }
    // The CSV size is that of the last round's file; each round rewrites it.
    const qint64 csvBytes = QFileInfo(table).size();
    const qint64 peakBytes = peakKiB * 1024;
    // Start 50,000 KiB and peak 170,000 KiB give 120,000 KiB grown, about 117 MiB.
    const qint64 grownBytes = (peakKiB - startKiB) * 1024;
    std::printf("CSV %.1f MiB, baseline output %.1f MiB\n", mib(csvBytes),
                mib(QFileInfo(baselineFile).size()));
    // Two memory ratios are printed: growth over CSV size (the goal) and whole-process peak over
    // CSV size.
    std::printf(
        "export peak memory: %.1f MiB for the whole process, %.1f MiB above its %.1f MiB at the start; "
        "memory ratio %.2f (process %.2f), goal <= 3\n",
        mib(peakBytes), mib(grownBytes), mib(startKiB * 1024), double(grownBytes) / csvBytes,
        double(peakBytes) / csvBytes);
    std::printf("median export %.0f ms, median baseline %.0f ms, goal <= 1.5\n", median(exportMs),
                median(baselineMs));
    // This last line is the figure the header names, the median of the per-round ratios.
    std::printf("parts table ratio: %.2f\n", median(ratios));
    return 0;
}
