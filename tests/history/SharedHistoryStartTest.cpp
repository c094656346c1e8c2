// Several programs starting together on a new, empty shared history: each sets up the tables and
// names the same shops at the same moment, and every one of them must record into the server.
#include "HistoryTestSupport.h"

#include "tests/fixtures/MariaDbServer.h"
#include "tests/fixtures/TempDir.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace historytest;

namespace {

TEST(SharedHistory, ProgramsStartingTogetherOnAnEmptyDatabaseAllRecordIntoIt)
{
    const int programs = 4;
    const int batches = 2;
    const int size = 24;
    const fixtures::MariaDbInfo& info = fixtures::MariaDb();
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        fixtures::TempDir dir;
        const QString database = fixtures::CreateDatabase(QStringLiteral("start"));
        const fixtures::MariaDbAccount account = fixtures::CreateAccount(database);
        std::vector<std::unique_ptr<QProcess>> children;
        for (int i = 0; i < programs; ++i) {
            children.push_back(std::make_unique<QProcess>());
            children.back()->start(QStringLiteral(CORVINEL_RECORD_CHILD),
                                   {dir.path(QStringLiteral("PriceHistory%1.sqlite").arg(i)),
                                    QStringLiteral("P%1").arg(i), QString::number(batches),
                                    QString::number(size), info.host, QString::number(info.port), database,
                                    account.user, account.password});
        }
        // All are let go at once twice: to set up the empty database, then to name the same new
        // shops in their first batches.
        std::vector<QByteArray> outs(children.size());
        for (const char* step : {"started\n", "ready\n"}) {
            for (size_t i = 0; i < children.size(); ++i) {
                while (!outs[i].contains(step) && children[i]->waitForReadyRead(30000))
                    outs[i] += children[i]->readAllStandardOutput();
                ASSERT_TRUE(outs[i].contains(step)) << outs[i].toStdString();
            }
            // QProcess sends only from a wait or the event loop: one child's wait must not hold
            // the others' line back.
            for (const auto& child : children)
                child->write("go\n");
            for (const auto& child : children)
                ASSERT_TRUE(child->bytesToWrite() == 0 || child->waitForBytesWritten(10000));
        }
        QString out;
        for (size_t i = 0; i < children.size(); ++i) {
            ASSERT_TRUE(children[i]->waitForFinished(60000));
            EXPECT_EQ(children[i]->exitCode(), 0);
            out += QString::fromUtf8(outs[i] + children[i]->readAllStandardOutput());
        }
        EXPECT_FALSE(out.contains("notice")) << fixtures::Std(out);
        for (int i = 0; i < programs; ++i)
            EXPECT_FALSE(dir.exists(QStringLiteral("PriceHistory%1.sqlite").arg(i))) << "recorded locally";
        const QList<QVariantList> rows = fixtures::QuerySql(
            database,
            QStringLiteral("SELECT COUNT(*), COUNT(DISTINCT part), COUNT(DISTINCT shop) FROM observations"));
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows[0], (QVariantList{programs * batches * size, programs * batches, size}));
        EXPECT_EQ(fixtures::QuerySql(database, QStringLiteral("SELECT COUNT(*) FROM schema_version")),
                  (QList<QVariantList>{{1}}));
    }
}

} // namespace
