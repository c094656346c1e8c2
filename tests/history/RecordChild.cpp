// A program that records into a price history file, for the tests that run two at once or kill
// one in the middle:  history_record_child FILE TAG BATCHES BATCH_SIZE [HOST PORT DATABASE USER PASSWORD]
// With a server it records there (FILE is the fallback), and it waits for a line on its input
// after "started" (before it opens the history) and after "ready" (before its first batch), so that
// several can be let go at the same moment.
// Prints "ready" once the history is open, "committed K" once batch K (from 1) is written, and
// "notice: ..." for anything the history reports.
#include "history/PriceHistory.h"

#include <QCoreApplication>

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 5 && argc != 10)
        return 2;
    const QString file = QString::fromLocal8Bit(argv[1]);
    const QString tag = QString::fromLocal8Bit(argv[2]);
    const int batches = QString::fromLatin1(argv[3]).toInt();
    const int size = QString::fromLatin1(argv[4]).toInt();

    PriceHistory::Config config;
    config.filePath = file;
    config.notice = [](const QString& text) {
        std::printf("notice: %s\n", qPrintable(text)), std::fflush(stdout);
    };
    if (argc == 10) {
        config.server = HistoryServer{QString::fromLocal8Bit(argv[5]), QString::fromLatin1(argv[6]).toInt(),
                                      QString::fromLocal8Bit(argv[7]), QString::fromLocal8Bit(argv[8]),
                                      QString::fromLocal8Bit(argv[9])};
        std::printf("started\n");
        std::fflush(stdout);
        std::string go;
        std::getline(std::cin, go);
    }
    PriceHistory history(config);
    history.record({}, true);
    history.flush();
    std::printf("ready\n");
    std::fflush(stdout);
    if (config.server) {
        std::string go;
        std::getline(std::cin, go);
    }
    for (int k = 1; k <= batches; ++k) {
        QList<Observation> batch;
        for (int i = 0; i < size; ++i) {
            Observation o;
            o.observedMs = 1767225600000LL + k * 1000 + i;
            o.shopRow = i % 96;
            o.shop = QStringLiteral("SHOP %1").arg(i % 96);
            o.brand = QStringLiteral("BRAND");
            o.part = QStringLiteral("%1-B%2").arg(tag).arg(k);
            o.price = 10.0 + i;
            o.outcome = FetchOutcome::Priced;
            batch << o;
        }
        history.record(batch, false);
        history.flush();
        if (history.pendingCount() > 0)
            return 1;
        std::printf("committed %d\n", k);
        std::fflush(stdout);
    }
    return 0;
}
