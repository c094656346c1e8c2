// corvinel-run against the window's run: the same 2,000-row parts table priced through the same local
// shop (every answer after 20 ms, 5 workers), once by PriceExportRun in this process as the progress
// window drives it, once by `corvinel-run prices` as a separate process, alternately, four times each.
// Printed: "cli export ratio" = the command's best time over the window run's best (goal: at most
// 1.05), and the start-up of `corvinel-run --version` (median of 30; goal: at most 50 ms).

#include "export/PriceExportRun.h"
#include "export/WorkbookPriceSheet.h"
#include "harvest/SiteTable.h"
#include "harvest/SitesFile.h"
#include "tests/fixtures/TestHttpServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

// If each of the five workers waits 20 ms per row, the 2000 rows need about 2000 × 20 / 5 = 8000
// ms of waiting.
constexpr int kRows = 2000;
// Each side runs this many times, and only its best time counts.
constexpr int kRounds = 4;

// This window never asks to stop and drops every label. Processing pending events lets the run's
// queued work progress while it waits.
class NullWindow : public RunWindow
{
public:
    void setLabel(RunLabel, const QString&) override {}
    bool stopRequested() const override { return false; }
    void processPendingEvents() override { QCoreApplication::processEvents(); }
};

// The table is a header line, then one row per part with a zero price and CRLF line ends; row 7
// reads 7;"BOSCH";="P7";"Brake pad";0.
QByteArray partsTable()
{
    QByteArray text = "\xEF\xBB\xBF\"artid\";\"manufacturer\";\"reference\";\"name\";\"price\"\r\n";
    for (int i = 1; i <= kRows; ++i)
        text += QByteArray::number(i) + ";\"BOSCH\";=\"P" + QByteArray::number(i) + "\";\"Brake pad\";0\r\n";
    return text;
}

// Returns true only when the file opened and every byte was written.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // The command is looked for relative to this program's folder, under ../app.
    const QString tool = QCoreApplication::applicationDirPath() + QStringLiteral("/../app/corvinel-run");
    if (!QFile::exists(tool)) {
        std::fprintf(stderr, "cli_bench: build corvinel-run first (%s)\n", qPrintable(tool));
        return 1;
    }
    fixtures::TestHttpServer server;
    // Every search answers with the same price after 20 ms, whatever part is asked for.
    server.route("/search", [](const fixtures::HttpRequestRecord&) {
        fixtures::HttpReply reply = fixtures::HttpReply::ok("<ul><b>12,50</b></ul>");
        reply.delayBeforeFirstByteMs = 20;
        return reply;
    });
    QTemporaryDir dir;
    // This is one site row for the shop. The search page carries the {_codepart_} placeholder, the
    // price is taken from between <b> and </b>, and the remaining fields stay empty.
    const QJsonObject row{{QStringLiteral("host"), server.baseUrl()},
                          {QStringLiteral("searchpage"), QStringLiteral("/search?q={_codepart_}")},
                          {QStringLiteral("getstartline"), QStringLiteral("<ul>")},
                          {QStringLiteral("getnextstartline"), QString()},
                          {QStringLiteral("cleancodepartonly"), QString()},
                          {QStringLiteral("getprice"), QStringLiteral("<b>{_price_}</b>")}};
    const QString sites = dir.filePath(QStringLiteral("Sites.json"));
    // Sites.json holds the row under key 92, the supplier the settings file marks active for the
    // command and the index the window run passes to SiteRowFields.
    writeFile(sites, QJsonDocument(QJsonObject{{QStringLiteral("92"), row}}).toJson());
    writeFile(dir.filePath(QStringLiteral("Tesmarin.ini")),
              "\xEF\xBB\xBF[SETTINGDATA]\r\nActiveSupplier=92\r\n");
    // This process loads its site table from the same file, so the in-process run sees the same
    // shop as the command.
    SetSiteSettings(ReadSitesFile(sites).value());
    // Each side reads its own copy of the same table, in its own folder.
    QDir(dir.path()).mkdir(QStringLiteral("window"));
    QDir(dir.path()).mkdir(QStringLiteral("cli"));
    writeFile(dir.filePath(QStringLiteral("window/t.csv")), partsTable());
    writeFile(dir.filePath(QStringLiteral("cli/t.csv")), partsTable());

    // Both bests start at the largest value, so the first timing always replaces them.
    qint64 bestWindow = std::numeric_limits<qint64>::max(), bestCli = bestWindow;
    const auto windowRun = [&] {
        PriceExportRun run(&OpenPriceWorkbook);
        NullWindow window;
        // Five worker slots match the --threads 5 given to the command.
        run.prepareWorkerSlots(QStringLiteral("5"));
        PriceExportRun::Inputs inputs;
        inputs.folderText = dir.filePath(QStringLiteral("window/"));
        inputs.checkedFiles = {QStringLiteral("t.csv")};
        inputs.site = SiteRowFields(92, dir.path() + QLatin1Char('/'));
        inputs.factorText = QStringLiteral("1");
        // This option is answered yes, and every row of the table carries price 0.
        inputs.editOnlyZeroPrices = [] { return true; };
        run.run(window, std::make_shared<InternetSession>(), inputs);
        // Stopping the workers happens inside the timed job, so their shutdown counts toward the
        // window run's time.
        run.stopWorkers();
        return true;
    };
    const auto cliRun = [&] {
        QProcess cli;
        cli.start(tool, {QStringLiteral("prices"), QStringLiteral("--settings"),
                         dir.filePath(QStringLiteral("Tesmarin.ini")), QStringLiteral("--threads"),
                         QStringLiteral("5"), QStringLiteral("--quiet"),
                         dir.filePath(QStringLiteral("cli/t.csv"))});
        // The command gets up to ten minutes. A timeout or a nonzero exit fails the round and
        // prints the command's standard error.
        if (cli.waitForFinished(600000) && cli.exitCode() == 0)
            return true;
        std::fprintf(stderr, "cli_bench: corvinel-run failed: %s\n", cli.readAllStandardError().constData());
        return false;
    };
    // Keeps the smallest elapsed time in best. A failed job returns false before anything is
    // recorded.
    const auto timed = [](const auto& job, qint64& best) {
        QElapsedTimer timer;
        timer.start();
        if (!job())
            return false;
        best = std::min(best, timer.elapsed());
        return true;
    };
    // Side by side, alternating which goes first, so a busy moment of the machine hits both.
    for (int round = 0; round < kRounds; ++round) {
        // Rounds 0 and 2 start with the window run; rounds 1 and 3 start with the command.
        const bool windowFirst = round % 2 == 0;
        // The two lambdas have different types, so each arm of the choice is wrapped in
        // std::function. Any failure ends the benchmark with exit code 1.
        if (!timed(windowFirst ? std::function<bool()>(windowRun) : std::function<bool()>(cliRun),
                   windowFirst ? bestWindow : bestCli) ||
            !timed(windowFirst ? std::function<bool()>(cliRun) : std::function<bool()>(windowRun),
                   windowFirst ? bestCli : bestWindow))
            return 1;
    }
    std::printf("price export of %d rows, 5 workers, shop answering after 20 ms\n", kRows);
    std::printf("  window run (PriceExportRun in process): %lld ms\n", static_cast<long long>(bestWindow));
    std::printf("  corvinel-run prices (a process):        %lld ms\n", static_cast<long long>(bestCli));
    std::printf("cli export ratio: %.3f (goal <= 1.05)\n", double(bestCli) / double(bestWindow));

    // Start-up times are kept in microseconds: the nanosecond timer divided by 1000.
    QList<qint64> starts;
    for (int i = 0; i < 30; ++i) {
        QElapsedTimer timer;
        timer.start();
        QProcess version;
        version.start(tool, {QStringLiteral("--version")});
        // Waits up to ten seconds. The time is taken whether or not the process has finished.
        version.waitForFinished(10000);
        starts << timer.nsecsElapsed() / 1000;
    }
    // After sorting, index 15 of the 30 is the reported median and the first entry is the best.
    // Dividing by 1000 turns microseconds into milliseconds.
    std::sort(starts.begin(), starts.end());
    std::printf("corvinel-run --version start-up: median %.1f ms, best %.1f ms (goal <= 50 ms)\n",
                double(starts[starts.size() / 2]) / 1000.0, double(starts.first()) / 1000.0);
    return 0;
}
