// The history as the program runs it: its writer thread, a shared server that is down, a file
// that is no history, two programs writing one file, and a program killed while it writes.
#include "HistoryTestSupport.h"

#include "history/PriceHistory.h"
#include "history/PriceHistoryStore.h"
#include "tests/fixtures/TempDir.h"
#include "tests/fixtures/TestHttpServer.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <mutex>
#include <vector>

using namespace historytest;

namespace {

// Gathers notice texts that may arrive from the history's own thread, guarding the list with the
// mutex.
struct Notices
{
    std::mutex mutex;
    QStringList texts;
    std::function<void(const QString&)> sink()
    {
        // The sink captures this, so the Notices object must outlive every history it is given to.
        return [this](const QString& t) {
            const std::lock_guard lock(mutex);
            texts << t;
        };
    }
};

// A port on 127.0.0.1 where nothing listens: one the system just handed out, free again.
int ClosedPort()
{
    // Starting and then stopping the server leaves a port the system just assigned, with nothing
    // listening on it any more.
    fixtures::TestHttpServer probe;
    const int port = probe.port();
    probe.stop();
    return port;
}

TEST(PriceHistory, ASharedServerThatIsDownIsReportedOnceAndTheRunsGoToTheLocalFile)
{
    fixtures::TempDir dir;
    Notices notices;
    PriceHistory::Config config;
    config.filePath = dir.path("PriceHistory.sqlite");
    config.server = HistoryServer{QStringLiteral("127.0.0.1"),   ClosedPort(),
                                  QStringLiteral("prices"),      QStringLiteral("desk"),
                                  QStringLiteral("s3cret-pass"), 2};
    config.notice = notices.sink();
    {
        PriceHistory history(config);
        // Three records go to an unreachable server, yet the test expects exactly one notice
        // across all of them.
        history.record({Obs(1000, 92, "A", "P", 10.0)}, true);
        history.record({Obs(2000, 92, "A", "P", 11.0)}, false);
        history.record({Obs(3000, 92, "A", "P", 12.0)}, true); // the next run tries again
        history.flush();
        // While the server is down, reads are answered from the local file.
        EXPECT_EQ(history.observations("P", "A").size(), 3) << "read from the local file meanwhile";
    }
    // The history is destroyed at the end of the scope above, so every notice it would send has
    // been delivered before they are counted.
    ASSERT_EQ(notices.texts.size(), 1) << fixtures::Std(notices.texts.join("\n"));
    EXPECT_TRUE(notices.texts[0].contains("cannot be reached")) << fixtures::Std(notices.texts[0]);
    EXPECT_TRUE(notices.texts[0].contains(config.filePath));
    // The notice names the file but must not contain the server password.
    EXPECT_FALSE(notices.texts[0].contains("s3cret-pass"));
    // Opening the file directly, without PriceHistory, confirms all three runs were written to it.
    EXPECT_EQ(PriceHistoryStore::openFile(config.filePath)->observationCount(), 3);
}

TEST(PriceHistory, AFileThatIsNoHistoryTurnsTheHistoryOffWithOneMessageAndStaysAsItIs)
{
    fixtures::TempDir dir;
    const QByteArray bytes = "this is a shopping list, not a database\n";
    ASSERT_TRUE(dir.write("PriceHistory.sqlite", bytes));
    Notices notices;
    PriceHistory::Config config;
    config.filePath = dir.path("PriceHistory.sqlite");
    config.notice = notices.sink();
    // Caps how long SQLite waits on a busy file at 200 ms.
    config.busyTimeoutMs = 200;
    {
        PriceHistory history(config);
        history.record({Obs(1000, 92, "A", "P", 10.0)}, true);
        history.record({Obs(2000, 92, "A", "P", 11.0)}, true);
        // Reading observations throws on the broken file, while lastPricedBefore returns an empty
        // result instead.
        EXPECT_THROW(history.observations("P", "A"), HistoryError);
        EXPECT_TRUE(history.lastPricedBefore({{92, "A", "P"}}, 5000).isEmpty());
    }
    ASSERT_EQ(notices.texts.size(), 1);
    EXPECT_TRUE(notices.texts[0].contains(config.filePath)) << fixtures::Std(notices.texts[0]);
    EXPECT_TRUE(notices.texts[0].contains("not a database")) << fixtures::Std(notices.texts[0]);
    // The file is left byte for byte as it was written.
    EXPECT_EQ(dir.read("PriceHistory.sqlite"), bytes);
}

// What the file holds: observations per part, read on a connection of the test's own.
QHash<QString, int> CountsByPart(const QString& file, QString* integrity = nullptr)
{
    QHash<QString, int> counts;
    // A random connection name keeps repeated calls from clashing in Qt's registry of named
    // connections.
    const QString name = QStringLiteral("check-%1").arg(QRandomGenerator::global()->generate());
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        EXPECT_TRUE(db.open());
        QSqlQuery q(db);
        if (integrity) {
            // The first row of the check is "ok" for a sound file; no row at all gives "no
            // answer".
            EXPECT_TRUE(q.exec(QStringLiteral("PRAGMA integrity_check")));
            *integrity = q.next() ? q.value(0).toString() : QStringLiteral("no answer");
        }
        // Each batch a child writes uses its own part, named like "T5-B3" in the crash test, so
        // counting per part counts rows per batch.
        EXPECT_TRUE(q.exec(QStringLiteral("SELECT part, count(*) FROM observations GROUP BY part")));
        while (q.next())
            counts.insert(q.value(0).toString(), q.value(1).toInt());
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return counts;
}

TEST(PriceHistory, TwoProgramsRecordingIntoOneFileLoseNothingAndReportNothing)
{
    fixtures::TempDir dir;
    const QString file = dir.path("PriceHistory.sqlite");
    // Each child writes 40 batches of 96 rows, so the file should end with 80 parts of 96 rows
    // each.
    const int batches = 40;
    const int size = 96;
    QProcess a;
    QProcess b;
    // The helper program takes the file, a tag for its part names, the number of batches, and the
    // rows per batch.
    a.start(QStringLiteral(CORVINEL_RECORD_CHILD),
            {file, "A", QString::number(batches), QString::number(size)});
    b.start(QStringLiteral(CORVINEL_RECORD_CHILD),
            {file, "B", QString::number(batches), QString::number(size)});
    ASSERT_TRUE(a.waitForFinished(60000));
    ASSERT_TRUE(b.waitForFinished(60000));
    const QString out = QString::fromUtf8(a.readAllStandardOutput() + b.readAllStandardOutput());
    EXPECT_EQ(a.exitCode(), 0);
    EXPECT_EQ(b.exitCode(), 0);
    // Any line containing "notice" in either child's output fails the test.
    EXPECT_FALSE(out.contains("notice")) << fixtures::Std(out);
    const QHash<QString, int> counts = CountsByPart(file);
    EXPECT_EQ(counts.size(), 2 * batches);
    for (auto it = counts.begin(); it != counts.end(); ++it)
        EXPECT_EQ(it.value(), size) << fixtures::Std(it.key());
}

// Two programs started together on a new file, again and again: now and then SQLite answers one
// of them "locked" during the set-up at once instead of waiting, which must not turn its history off.
TEST(PriceHistory, ProgramsOpeningANewFileAtOnceAllRecordIntoIt)
{
    const int programs = 2;
    const int batches = 2;
    const int size = 8;
    // Each of the 30 rounds uses a fresh folder, so every round opens a new file.
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        fixtures::TempDir dir;
        const QString file = dir.path("PriceHistory.sqlite");
        std::vector<std::unique_ptr<QProcess>> children;
        for (int i = 0; i < programs; ++i) {
            children.push_back(std::make_unique<QProcess>());
            children.back()->start(
                QStringLiteral(CORVINEL_RECORD_CHILD),
                {file, QStringLiteral("P%1").arg(i), QString::number(batches), QString::number(size)});
        }
        QString out;
        for (const auto& child : children) {
            ASSERT_TRUE(child->waitForFinished(60000));
            EXPECT_EQ(child->exitCode(), 0);
            out += QString::fromUtf8(child->readAllStandardOutput());
        }
        EXPECT_FALSE(out.contains("notice")) << fixtures::Std(out);
        const QHash<QString, int> counts = CountsByPart(file);
        EXPECT_EQ(counts.size(), programs * batches);
        for (auto it = counts.begin(); it != counts.end(); ++it)
            EXPECT_EQ(it.value(), size) << fixtures::Std(it.key());
    }
}

// kill -9 at a random moment while a program records: the file stays whole, and every batch the
// program saw written is there in full (and no batch is there in part).
TEST(PriceHistoryCrash, KilledWhileRecordingTheFileStaysWholeAndKeepsEveryWrittenBatch)
{
    fixtures::TempDir dir;
    const QString file = dir.path("PriceHistory.sqlite");
    const int trials = 200;
    const int size = 96;
    int withCommits = 0; // killed after some batches were written
    int finished = 0;    // not killed before the end: proves nothing
    for (int trial = 0; trial < trials; ++trial) {
        SCOPED_TRACE(trial);
        const QString tag = QStringLiteral("T%1").arg(trial);
        QProcess child;
        child.start(QStringLiteral(CORVINEL_RECORD_CHILD), {file, tag, "1000", QString::number(size)});
        ASSERT_TRUE(child.waitForStarted(10000));
        QByteArray out;
        // The random delay is only started once the child prints "ready".
        while (!out.contains("ready\n") && child.waitForReadyRead(10000))
            out += child.readAllStandardOutput();
        ASSERT_TRUE(out.contains("ready\n")) << out.toStdString();
        // Waits between 2 and 40 ms, chosen at random, before the kill.
        QThread::usleep(QRandomGenerator::global()->bounded(2000, 40000));
        ::kill(pid_t(child.processId()), SIGKILL);
        child.waitForFinished(10000);
        out += child.readAllStandardOutput();
        // Keeps the number from the last "committed N" line; mid(10) skips the text "committed ".
        int committed = 0;
        for (const QByteArray& line : out.split('\n')) {
            if (line.startsWith("committed "))
                committed = line.mid(10).toInt();
        }
        withCommits += committed > 0 ? 1 : 0;
        finished += committed == 1000 ? 1 : 0;
        QString integrity;
        const QHash<QString, int> counts = CountsByPart(file, &integrity);
        ASSERT_EQ(integrity, "ok");
        // Every batch the child reported as committed must be present with all 96 rows.
        for (int k = 1; k <= committed; ++k)
            ASSERT_EQ(counts.value(QStringLiteral("%1-B%2").arg(tag).arg(k)), size) << "batch " << k;
        // The file is shared by all trials, so earlier trials' parts are checked again. Batches
        // written after the last report may appear, but only whole.
        for (auto it = counts.begin(); it != counts.end(); ++it)
            ASSERT_EQ(it.value(), size) << "a batch in part: " << fixtures::Std(it.key());
    }
    // If any trial reached all 1000 batches, its kill tested nothing.
    EXPECT_EQ(finished, 0);
    EXPECT_GT(withCommits, trials / 4) << "most kills should land after the first batches";
}

} // namespace
