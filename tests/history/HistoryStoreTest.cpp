// The store through both back ends: a SQLite file and a MariaDB database, read back with readers
// that are not ours (Python's sqlite3, the server itself).
#include "HistoryTestSupport.h"

#include "history/PriceHistory.h"
#include "history/PriceHistoryStore.h"
#include "tests/fixtures/MariaDbServer.h"
#include "tests/fixtures/TempDir.h"

#include <QFile>
#include <QJsonArray>
#include <QProcess>

#include <gtest/gtest.h>

using namespace historytest;

namespace {

// Every parameterised test in the suite runs once on each back end.
enum class Backend { Sqlite, MariaDb };

class HistoryStoreTest : public ::testing::TestWithParam<Backend>
{
protected:
    // Each call opens the same store again: the same file path for SQLite, and for the server the
    // database saved in m_database. This lets a test close a store and reopen its data.
    std::unique_ptr<PriceHistoryStore> open()
    {
        if (GetParam() == Backend::Sqlite)
            return PriceHistoryStore::openFile(m_dir.path(QStringLiteral("PriceHistory.sqlite")));
        // The server database is created on the first open() only, so later opens in the same test
        // reach the same rows.
        if (m_database.isEmpty())
            m_database = fixtures::CreateDatabase(QStringLiteral("history"));
        // Host, port and login come from the shared test server fixture; each test gets its own
        // database.
        const fixtures::MariaDbInfo& info = fixtures::MariaDb();
        HistoryServer server;
        server.server = info.host;
        server.port = info.port;
        server.database = m_database;
        server.login = info.user;
        server.password = info.password;
        return PriceHistoryStore::openServer(server);
    }

    // Rows of the observations view as the back end's own reader gives them, each as text.
    QList<QStringList> viewRows()
    {
        // The columns are in a fixed order, so tests index rows by position: 0 id, 1 observed_at,
        // 7 price, 8 factor and 9 outcome.
        const QString sql =
            QStringLiteral("SELECT id, observed_at, source, shop_row, shop, brand, part, price, factor, "
                           "outcome FROM observations ORDER BY id");
        QList<QStringList> out;
        // SQLite rows come through Python's sqlite3 as JSON. Numbers arrive as doubles and are
        // formatted with QString::number, so 395.31 stays "395.31" and the factor 1 prints as "1".
        if (GetParam() == Backend::Sqlite) {
            for (const QJsonValue& row : SqliteRows(m_dir.path(QStringLiteral("PriceHistory.sqlite")), sql)) {
                QStringList texts;
                for (const QJsonValue& v : row.toArray())
                    texts << (v.isNull()     ? QStringLiteral("NULL")
                              : v.isString() ? v.toString()
                                             : QString::number(v.toDouble()));
                out << texts;
            }
        } else {
            // The server's values come as QVariants. A null becomes the same "NULL" text as in the
            // SQLite branch, so both back ends are checked against one expected form.
            for (const QVariantList& row : fixtures::QuerySql(m_database, sql)) {
                QStringList texts;
                for (const QVariant& v : row)
                    texts << (v.isNull() ? QStringLiteral("NULL") : v.toString());
                out << texts;
            }
        }
        return out;
    }

    // Each test instance gets its own temporary folder, so the SQLite file starts out missing.
    fixtures::TempDir m_dir;
    QString m_database;
};

TEST_P(HistoryStoreTest, TheObservationsViewHoldsWhatWasRecordedInTheDocumentedForm)
{
    auto store = open();
    // Observations one millisecond apart show that stored times keep milliseconds.
    const qint64 t = At("2026-03-01T09:15:42.123");
    // The last row has a price of 12.0 but a Failed outcome, and row 0 as its shop.
    store->record({Obs(t, 92, "ARVELTA", "0 992 383 908", 395.31),
                   Obs(t + 1, 93, "ARVELTA", "0 992 383 908", std::nullopt, FetchOutcome::NoOffer),
                   Obs(t + 2, 95, QStringLiteral("FÉRRO-ČAR"), "0 992 383 908", std::nullopt,
                       FetchOutcome::Refused, ObservationSource::Export),
                   Obs(t + 3, 0, "ARVELTA", "x", 12.0, FetchOutcome::Failed)});
    const QList<QStringList> rows = viewRows();
    ASSERT_EQ(rows.size(), 4);
    // mid(1) drops the id, whose value is chosen by the back end. Times come back as UTC text with
    // milliseconds and a Z suffix, and the shop caption is stored with the row.
    EXPECT_EQ(rows[0].mid(1), (QStringList{"2026-03-01T09:15:42.123Z", "compare", "92", "SHOP 92", "ARVELTA",
                                           "0 992 383 908", "395.31", "1", "priced"}));
    EXPECT_EQ(rows[1].mid(1), (QStringList{"2026-03-01T09:15:42.124Z", "compare", "93", "SHOP 93", "ARVELTA",
                                           "0 992 383 908", "NULL", "1", "no offer"}));
    EXPECT_EQ(rows[2].mid(1),
              (QStringList{"2026-03-01T09:15:42.125Z", "export", "95", "SHOP 95", QStringLiteral("FÉRRO-ČAR"),
                           "0 992 383 908", "NULL", "1", "refused"}));
    // A price never comes with an outcome other than priced: a failed row has none.
    EXPECT_EQ(rows[3].mid(7), (QStringList{"NULL", "1", "failed"}));
    // Ids are integers that grow with the rows.
    EXPECT_LT(rows[0][0].toLongLong(), rows[3][0].toLongLong());
}

TEST_P(HistoryStoreTest, ReadsAPartsObservationsBackInTimeOrderAndFindsThePreviousPrice)
{
    auto store = open();
    const qint64 day = 24LL * 3600 * 1000;
    const qint64 t0 = At("2026-01-10T08:00:00.000");
    // The three record calls are out of time order, so the read-back order can only come from
    // sorting by time.
    store->record({Obs(t0 + 2 * day, 92, "A", "P1", 11.0), Obs(t0 + 2 * day, 93, "A", "P1", 20.0)});
    store->record({Obs(t0, 92, "A", "P1", 10.0), Obs(t0, 92, "B", "P1", 99.0), Obs(t0, 92, "A", "P2", 5.0)});
    store->record({Obs(t0 + 3 * day, 92, "A", "P1", std::nullopt, FetchOutcome::Failed)});

    // For P1 and A there are four rows: two at t0 + 2 days, one at t0 and the failure at t0 + 3
    // days. Brand B and part P2 are excluded.
    const QList<Observation> all = store->observations("P1", "A");
    ASSERT_EQ(all.size(), 4);
    EXPECT_EQ(all[0].observedMs, t0);
    EXPECT_EQ(all[0].price, 10.0);
    EXPECT_EQ(all[3].outcome, FetchOutcome::Failed);
    EXPECT_FALSE(all[3].price.has_value());
    // Of the two observations at t0 + 2 days, the one for row 92 comes first.
    EXPECT_EQ(all[1].shop, "SHOP 92");
    // The since bound keeps observations at or after t0 + 1 day, which leaves out only the one at
    // t0.
    EXPECT_EQ(store->observations("P1", "A", t0 + day).size(), 3);
    EXPECT_TRUE(store->observations("P1", "C").isEmpty());
    // Part numbers are compared exactly: a different letter case finds nothing.
    EXPECT_TRUE(store->observations("p1", "A").isEmpty()) << "numbers are kept exactly as asked";

    // For each key this gives the latest priced observation before the time. A key with no such
    // observation, such as row 94, is missing from the hash.
    const QHash<ObservationKey, PricedPoint> before = store->lastPricedBefore(
        {{92, "A", "P1"}, {93, "A", "P1"}, {92, "B", "P1"}, {94, "A", "P1"}}, t0 + 10 * day);
    EXPECT_EQ(before.value({92, "A", "P1"}).price, 11.0) << "the failed observation after it has no price";
    EXPECT_EQ(before.value({93, "A", "P1"}).price, 20.0);
    EXPECT_EQ(before.value({92, "B", "P1"}).price, 99.0);
    EXPECT_FALSE(before.contains({94, "A", "P1"}));
    // The 11.0 observed exactly at t0 + 2 days is excluded, so the answer is the 10.0 from t0.
    EXPECT_EQ(store->lastPricedBefore({{92, "A", "P1"}}, t0 + 2 * day).value({92, "A", "P1"}).price, 10.0)
        << "strictly before";
    // The count covers all rows recorded, whatever their part: 2 + 3 + 1 = 6.
    EXPECT_EQ(store->observationCount(), 6);
}

TEST_P(HistoryStoreTest, AReopenedStoreKeepsItsRowsAndItsSchemaVersion)
{
    {
        // The inner scope destroys the first store before the second one opens.
        auto store = open();
        store->record({Obs(At("2026-02-01T00:00:00.000"), 1, "A", "P", 1.5)});
    }
    auto store = open();
    store->record({Obs(At("2026-02-02T00:00:00.000"), 1, "A", "P", 1.75)});
    EXPECT_EQ(store->observations("P", "A").size(), 2);
    if (GetParam() == Backend::Sqlite) {
        const QString file = m_dir.path(QStringLiteral("PriceHistory.sqlite"));
        // The file's schema version, WAL journal mode and the samples_by_part index on the samples
        // table are read by Python's sqlite3, not by the store.
        EXPECT_EQ(SqliteRows(file, "SELECT version FROM schema_version"), QJsonArray({QJsonArray({2})}));
        EXPECT_EQ(SqliteRows(file, "PRAGMA journal_mode"), QJsonArray({QJsonArray({"wal"})}));
        const QJsonArray indexes = SqliteRows(file, "SELECT name FROM sqlite_master WHERE type = 'index' AND "
                                                    "tbl_name = 'samples'");
        EXPECT_TRUE(indexes.contains(QJsonArray({"samples_by_part"})));
    } else {
        // The server records the same schema version.
        EXPECT_EQ(fixtures::QuerySql(m_database, "SELECT version FROM schema_version"),
                  (QList<QVariantList>{{2}}));
    }
}

TEST_P(HistoryStoreTest, AHistoryOfANewerVersionIsRefusedAndLeftAsItIs)
{
    // Opening and closing at once leaves a history with the current schema, ready to be altered.
    open().reset();
    if (GetParam() == Backend::Sqlite) {
        const QString file = m_dir.path(QStringLiteral("PriceHistory.sqlite"));
        // The version is raised from outside the store. The script prints an empty JSON object
        // because RunPython parses its output as JSON.
        RunPython(
            "import sqlite3, sys\nc = sqlite3.connect(sys.argv[1])\nc.execute('UPDATE schema_version SET "
            "version = 3')\nc.commit()\nprint('{}')",
            {file});
    } else {
        fixtures::ExecSql(m_database, {"UPDATE schema_version SET version = 3"});
    }
    // The second open must throw HistoryError; FAIL() ends the test if it returns instead.
    try {
        open();
        FAIL() << "opened";
    } catch (const HistoryError& e) {
        // Std turns the QString into a form that gtest can print when the check fails.
        EXPECT_TRUE(e.message().contains("newer version")) << fixtures::Std(e.message());
    }
}

// The name generator gives the tests readable suffixes, Sqlite and MariaDb, instead of parameter
// indexes.
INSTANTIATE_TEST_SUITE_P(Backends, HistoryStoreTest, ::testing::Values(Backend::Sqlite, Backend::MariaDb),
                         [](const auto& p) { return p.param == Backend::Sqlite ? "Sqlite" : "MariaDb"; });

// Files that are not a price history: refused with a message naming the file, never written.
TEST(HistoryFile, AFileThatIsNotAHistoryIsRefusedAndNotWritten)
{
    // These bytes begin with SQLite's header text and continue with filler, so checking the header
    // alone would not reveal that the file is not a history.
    QByteArray sqliteHeaderThenGarbage("SQLite format 3");
    sqliteHeaderThenGarbage.append('\0');
    sqliteHeaderThenGarbage.append(QByteArray(4080, '\x5a'));
    const struct
    {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"text", "artid;manufacturer;reference\r\n1;BOSCH;0 986\r\n"},
        {"sqlite header, garbage pages", sqliteHeaderThenGarbage},
        {"random bytes", QByteArray(8192, '\x9c')},
    };
    // Each case gets a new folder, so no case sees files left behind by another.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fixtures::TempDir dir;
        ASSERT_TRUE(dir.write("PriceHistory.sqlite", c.bytes));
        const QString path = dir.path("PriceHistory.sqlite");
        try {
            PriceHistoryStore::openFile(path, 200);
            ADD_FAILURE() << "opened";
        } catch (const HistoryError& e) {
            // The message must begin with the full path of the refused file.
            EXPECT_TRUE(e.message().startsWith(path)) << fixtures::Std(e.message());
        }
        // The refused file is left byte for byte as it was, and no -wal file appears beside it.
        EXPECT_EQ(dir.read("PriceHistory.sqlite"), c.bytes);
        EXPECT_FALSE(dir.exists("PriceHistory.sqlite-wal"));
    }
}

TEST(HistoryFile, AnEmptyFileBecomesAHistory)
{
    fixtures::TempDir dir;
    ASSERT_TRUE(dir.write("PriceHistory.sqlite", QByteArray()));
    // A zero-length file is taken as a new history and given the schema.
    auto store = PriceHistoryStore::openFile(dir.path("PriceHistory.sqlite"));
    store->record({Obs(At("2026-02-01T00:00:00.000"), 1, "A", "P", 2.0)});
    EXPECT_EQ(store->observationCount(), 1);
}

} // namespace

// The demo shop seeds a history for the walk-through: the program must take it as its own.
TEST(HistoryFile, TheDemoShopsSeedHasTheProgramsSchema)
{
    fixtures::TempDir dir;
    // The demo shop script runs as a separate process. Its state folder and date come from the
    // environment, so it writes only into the temporary folder.
    QProcess seed;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("CORVINEL_DEMO_SHOP_DIR", dir.path("state"));
    env.insert("CORVINEL_DEMO_SHOP_DATE", "2026-05-20");
    seed.setProcessEnvironment(env);
    seed.start(QStringLiteral(CORVINEL_PYTHON3),
               {QStringLiteral(CORVINEL_DEMO_SHOP), "seed-history", dir.path("seeded.sqlite"), "3"});
    // The seed gets up to 120 seconds; on failure its standard error is shown.
    ASSERT_TRUE(seed.waitForFinished(120000));
    ASSERT_EQ(seed.exitCode(), 0) << seed.readAllStandardError().toStdString();
    // own.sqlite is created only to get the program's schema for comparison; reset closes it right
    // away.
    PriceHistoryStore::openFile(dir.path("own.sqlite")).reset();

    // sqlite_master rows sorted by name must match in type, name and CREATE text between the
    // seeded file and the program's own file.
    const QString schema = "SELECT type, name, sql FROM sqlite_master ORDER BY name";
    EXPECT_EQ(SqliteRows(dir.path("seeded.sqlite"), schema), SqliteRows(dir.path("own.sqlite"), schema));
    auto store = PriceHistoryStore::openFile(dir.path("seeded.sqlite"));
    // The seeded history must also read back through the store, not just have the same schema.
    const QList<Observation> seen = store->observations("0 992 383 908", "ARVELTA");
    ASSERT_EQ(seen.size(), 9);
    EXPECT_EQ(ObservationTimeText(seen.front().observedMs), "2026-05-17T09:00:00.000Z");
    EXPECT_EQ(ObservationTimeText(seen.back().observedMs), "2026-05-19T09:00:00.000Z");
}

// With [PRICEHISTORY] set and the server up, the runs go to the server and no local file is made.
TEST(SharedHistory, RunsAreRecordedOnTheServerAndReadFromIt)
{
    fixtures::TempDir dir;
    const QString database = fixtures::CreateDatabase(QStringLiteral("shared"));
    // The account created for this database is the login the history uses.
    const fixtures::MariaDbAccount account = fixtures::CreateAccount(database);
    const fixtures::MariaDbInfo& info = fixtures::MariaDb();
    PriceHistory::Config config;
    config.filePath = dir.path("PriceHistory.sqlite");
    // A file path is set too, but with a server configured the test expects that file never to be
    // created.
    config.server = HistoryServer{info.host, info.port, database, account.user, account.password};
    QStringList notices;
    // Every notice is collected; the test expects none when the server is reachable.
    config.notice = [&notices](const QString& t) { notices << t; };
    {
        // The PriceHistory is destroyed at the end of this scope, before the file and the server
        // rows are checked.
        PriceHistory history(config);
        history.record({Obs(At("2026-04-01T08:00:00.000"), 92, "A", "P", 10.0)}, true);
        history.record({Obs(At("2026-04-02T08:00:00.000"), 92, "A", "P", 12.0)}, true);
        EXPECT_EQ(history.observations("P", "A").size(), 2);
    }
    EXPECT_TRUE(notices.isEmpty()) << fixtures::Std(notices.join("\n"));
    EXPECT_FALSE(dir.exists("PriceHistory.sqlite"));
    // The server's own rows give the times as UTC text and the prices as numbers, in id order.
    EXPECT_EQ(fixtures::QuerySql(database, "SELECT observed_at, price FROM observations ORDER BY id"),
              (QList<QVariantList>{{"2026-04-01T08:00:00.000Z", 10.0}, {"2026-04-02T08:00:00.000Z", 12.0}}));
}
