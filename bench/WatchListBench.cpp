// watch list ratio: `corvinel-run compare --list` of 1,000 parts at 3 local shops that answer after
// 20 ms each, a process as the nightly unit runs it, over its floor: the parts one after the other,
// each asked at the 3 shops at once by one thread per shop, is parts x 20 ms / 1 (goal <= 1.2).
// The run records every answer into a fresh history and evaluates an alert rule on every part.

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

namespace {

constexpr int kParts = 1000;
constexpr int kShops = 3;
constexpr int kDelayMs = 20;
constexpr int kThreadsPerShop = 1; // a comparison asks each shop once per part
// The best of two rounds is kept.
constexpr int kRounds = 2;

// False when the file cannot be opened or fewer bytes are written than given.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QString tool = QStringLiteral(CORVINEL_RUN_EXE);
    fixtures::TestHttpServer server;
    // Every search request gets the same page after a 20 ms delay, holding a price inside <b>
    // after <ul>, which the shop's start line and price template match.
    server.route("/search", [](const fixtures::HttpRequestRecord&) {
        fixtures::HttpReply reply = fixtures::HttpReply::ok("<ul><b>12,50</b></ul>");
        reply.delayBeforeFirstByteMs = kDelayMs;
        return reply;
    });
    QTemporaryDir dir;
    QJsonObject sites;
    for (int shop = 0; shop < kShops; ++shop) {
        // Shop ids 92, 93 and 94 match the --shops argument and ActiveSupplier=92; the search page
        // carries the shop's index as s and leaves {_codepart_} for the tool to fill.
        sites.insert(QString::number(92 + shop),
                     QJsonObject{{QStringLiteral("host"), server.baseUrl()},
                                 {QStringLiteral("caption"), QStringLiteral("BENCH SHOP %1").arg(shop + 1)},
                                 {QStringLiteral("searchpage"),
                                  QStringLiteral("/search?s=%1&q={_codepart_}").arg(shop)},
                                 {QStringLiteral("getstartline"), QStringLiteral("<ul>")},
                                 {QStringLiteral("getnextstartline"), QString()},
                                 {QStringLiteral("cleancodepartonly"), QString()},
                                 {QStringLiteral("getprice"), QStringLiteral("<b>{_price_}</b>")}});
    }
    writeFile(dir.filePath(QStringLiteral("Sites.json")), QJsonDocument(sites).toJson());
    // The settings file starts with a UTF-8 byte-order mark and uses CRLF line endings.
    writeFile(dir.filePath(QStringLiteral("Tesmarin.ini")),
              "\xEF\xBB\xBF[SETTINGDATA]\r\nActiveSupplier=92\r\n");
    // After a comment line, one line per part: the number P1 to P1000, a tab, then the
    // manufacturer.
    QByteArray list = "# bench watch list\n";
    for (int i = 1; i <= kParts; ++i)
        list += "P" + QByteArray::number(i) + "\tBOSCH\n";
    writeFile(dir.filePath(QStringLiteral("watch.list")), list);

    // Every call gets --settings in front of its arguments, a ten-minute limit, and fails on a
    // non-zero exit code.
    const auto cli = [&](const QStringList& args) {
        QProcess p;
        p.start(tool,
                QStringList{QStringLiteral("--settings"), dir.filePath(QStringLiteral("Tesmarin.ini"))} +
                    args);
        if (!p.waitForFinished(600000) || p.exitCode() != 0) {
            std::fprintf(stderr, "watch_list_bench: corvinel-run failed: %s\n",
                         p.readAllStandardError().constData());
            return false;
        }
        return true;
    };
    // The alert rule is added once, before the timed rounds, so adding it is not timed.
    if (!cli({QStringLiteral("alerts"), QStringLiteral("add"), QStringLiteral("--all-parts"),
              QStringLiteral("--change"), QStringLiteral("5")}))
        return 1;
    qint64 best = std::numeric_limits<qint64>::max();
    for (int round = 0; round < kRounds; ++round) {
        // Deleting the history before the timer starts gives each round a fresh history without
        // timing the deletion.
        QFile::remove(dir.filePath(QStringLiteral("PriceHistory.sqlite")));
        QElapsedTimer timer;
        timer.start();
        if (!cli({QStringLiteral("compare"), QStringLiteral("--list"),
                  dir.filePath(QStringLiteral("watch.list")), QStringLiteral("--shops"),
                  QStringLiteral("92,93,94"), QStringLiteral("--quiet")}))
            return 1;
        best = std::min(best, timer.elapsed());
        std::printf("  round %d: %lld ms\n", round + 1, static_cast<long long>(timer.elapsed()));
        std::fflush(stdout);
    }
    // For example, 1000 parts × 20 ms / 1 thread gives a floor of 20000 ms.
    const double floor = double(kParts) * kDelayMs / kThreadsPerShop;
    std::printf("watch list of %d parts at %d shops answering after %d ms: best %lld ms, floor %.0f ms\n",
                kParts, kShops, kDelayMs, static_cast<long long>(best), floor);
    // For example, a best of 22000 ms against the 20000 ms floor prints 1.100.
    std::printf("watch list ratio: %.3f (goal <= 1.2)\n", double(best) / floor);
    return 0;
}
