/*
 * Exercises the catalogue connection and its query object against a live database server, with a
 * fresh database made by CreateCatalogue for each test. StartupConnect opens the connection and
 * runs the version query. It returns the version when exactly one row is found and an empty string
 * otherwise, and it reports its state through the statusText, afterConnect and afterDisconnect
 * signals, which RecordingStatusLine and QSignalSpy record. Failing logins, missing tables, silent
 * or stalling servers and killed sessions must all leave the connection closed and showing as not
 * connected, and it opens again only on Reconnect. Timeouts come from settings or setTimeouts, and
 * a KeepWaitingScope callback can end a wait early.
 */
#include "CatalogueTestSupport.h"

#include "catalogue/CatalogueQuery.h"
#include "catalogue/DatabaseError.h"
#include "settings/SettingsStore.h"
#include "tests/fixtures/TcpProxy.h"
#include "tests/fixtures/TempDir.h"

#include "Deployment.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace cataloguetest;

namespace {
const QString Ok = CatalogueConnection::ConnectedText;
const QString NoConnection = CatalogueConnection::DisconnectedText;
// The trailing blank belongs to the statement the query holds, and test 680 compares against it
// exactly.
const QString VersionQuery = QStringLiteral("SELECT value FROM PARAMETERS WHERE name = 'DB_DATA_VERSION' ");
} // namespace

TEST(CatalogueConnection, BuiltInValuesAreTheDeploymentValuesDecoded)
{
    CatalogueConnection connection;
    connection.SetBuiltInValues();
    EXPECT_EQ(connection.host(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(connection.databaseName(), QStringLiteral("corvinel_demo"));
    EXPECT_EQ(connection.userName(), QStringLiteral("corvinel"));
    EXPECT_EQ(connection.password(), QStringLiteral("corvinel-demo"));
    EXPECT_EQ(connection.port(), 3306);
    EXPECT_FALSE(connection.isOpen());

    // Input that is not valid encoding gives an empty string rather than an error.
    EXPECT_EQ(DecodeBuiltInValue("w5ZsZmlsdGVy"), QString::fromUtf8("\xc3\x96lfilter"));
    EXPECT_EQ(DecodeBuiltInValue("not base64!"), QString());
}

TEST(CatalogueConnection, StartupConnectReadsTheDataVersion)
{
    const TestCatalogue catalogue = CreateCatalogue("version");
    CatalogueConnection connection;
    PointAt(connection, catalogue);
    RecordingStatusLine status;
    status.attach(connection);
    QSignalSpy connected(&connection, &CatalogueConnection::afterConnect);

    // CreateCatalogue writes the version row "12/3" by default.
    EXPECT_EQ(connection.StartupConnect(), QStringLiteral("12/3"));
    EXPECT_TRUE(connection.isOpen());
    EXPECT_EQ(connected.count(), 1);
    EXPECT_EQ(status.history().last(), Ok);
    // The trailing blank is part of the statement; the server's log shows statements trimmed.
    EXPECT_EQ(connection.query().statementText(), VersionQuery);
    // The version query is the only statement that reached the server, apart from the session
    // set-up that SentStatements filters out.
    EXPECT_EQ(SentStatements(catalogue), QStringList{VersionQuery.trimmed()});
}

// Rows of PARAMETERS that leave the version empty while the connection stays open.
TEST(CatalogueConnection, VersionEmptyUnlessExactlyOneRow)
{
    struct Case
    {
        const char* name;
        QStringList rows;
    };
    const Case cases[] = {
        {"no row", {}},
        {"two rows",
         {"INSERT INTO PARAMETERS VALUES ('DB_DATA_VERSION', '12/3')",
          "INSERT INTO PARAMETERS VALUES ('DB_DATA_VERSION', '12/4')"}},
        {"other names only", {"INSERT INTO PARAMETERS VALUES ('DB_OTHER', '7')"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty version means no PARAMETERS row is written, so each case adds only its own
        // rows.
        const TestCatalogue catalogue = CreateCatalogue("rows", QString());
        if (!c.rows.isEmpty())
            catalogue.exec(c.rows);
        CatalogueConnection connection;
        PointAt(connection, catalogue);
        RecordingStatusLine status;
        status.attach(connection);
        EXPECT_EQ(connection.StartupConnect(), QString());
        EXPECT_TRUE(connection.isOpen());
        EXPECT_EQ(status.history().last(), Ok);
    }
}

TEST(CatalogueConnection, MissingParametersTableCountsAsNoConnection)
{
    const TestCatalogue catalogue = CreateCatalogue("noparams");
    catalogue.exec({"DROP TABLE PARAMETERS"});
    CatalogueConnection connection;
    PointAt(connection, catalogue);
    RecordingStatusLine status;
    status.attach(connection);
    QSignalSpy disconnected(&connection, &CatalogueConnection::afterDisconnect);

    EXPECT_EQ(connection.StartupConnect(), QString());
    EXPECT_FALSE(connection.isOpen());
    // A failed version query closes the connection it had just opened, signalling once.
    EXPECT_EQ(disconnected.count(), 1);
    EXPECT_EQ(status.history().last(), NoConnection);
}

TEST(CatalogueConnection, RefusedLoginAndUnreachableServerReportNoConnection)
{
    const TestCatalogue catalogue = CreateCatalogue("refused");
    struct Case
    {
        const char* name;
        std::function<void(CatalogueConnection&)> spoil;
    };
    const Case cases[] = {
        {"wrong password", [](CatalogueConnection& c) { c.setPassword(QStringLiteral("wrong")); }},
        {"unknown database",
         [](CatalogueConnection& c) { c.setDatabaseName(QStringLiteral("no_such_db_x")); }},
        {"nothing listens", [](CatalogueConnection& c) { c.setPort(1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CatalogueConnection connection;
        PointAt(connection, catalogue);
        c.spoil(connection);
        RecordingStatusLine status;
        status.attach(connection);
        EXPECT_EQ(connection.StartupConnect(), QString());
        EXPECT_FALSE(connection.isOpen());
        // A failed connect shows exactly one status text, without first showing itself as
        // connected.
        EXPECT_EQ(status.history(), QStringList{NoConnection});

        status.clear();
        EXPECT_FALSE(connection.Reconnect());
        EXPECT_EQ(status.history(), QStringList{NoConnection});
        // A closed connection does not reopen itself for a query; it throws instead.
        EXPECT_THROW(connection.query().run({QStringLiteral("SELECT 1")}), DatabaseError);
    }
}

// A server that accepts the connection but never says a word must not hang the window.
TEST(CatalogueConnection, SilentServerFailsAfterTheConnectTimeout)
{
    // A listener that never calls accept: the system completes the handshake into the backlog, so
    // the client connects but never gets the server's greeting.
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 in the address lets the system choose a free port, and getsockname reads back which
    // one.
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    socklen_t length = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);

    CatalogueConnection connection;
    connection.setHost(QStringLiteral("127.0.0.1"));
    connection.setPort(ntohs(address.sin_port));
    // One second each keeps the test short; without a timeout, StartupConnect would wait on the
    // silent socket.
    connection.setConnectTimeout(1);
    connection.setReadTimeout(1);
    RecordingStatusLine status;
    status.attach(connection);
    EXPECT_EQ(connection.StartupConnect(), QString());
    EXPECT_FALSE(connection.isOpen());
    EXPECT_EQ(status.history().last(), NoConnection);
    close(listener);
}

TEST(CatalogueConnection, TimeoutsAreReadFromTheSettingsWithTheirDefaultsAndBounds)
{
    const struct
    {
        const char* connect;
        const char* read;
        int connectSeconds;
        int readSeconds;
    } cases[] = {
        {nullptr, nullptr, 10, 30}, // not in the file
        {"3", "7", 3, 7},           {"0", "-5", 10, 30}, {"3600", "3601", 3600, 30}, {"abc", "", 10, 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.connect ? c.connect : "none");
        fixtures::TempDir dir;
        SettingsStore store(dir.path(QStringLiteral("Tesmarin.ini")));
        // The first case writes nothing, so both keys are missing from the file.
        if (c.connect) {
            store.WriteString(QStringLiteral("SETTINGDATA"), QStringLiteral("CatalogueConnectTimeout"),
                              QString::fromLatin1(c.connect));
            store.WriteString(QStringLiteral("SETTINGDATA"), QStringLiteral("CatalogueReadTimeout"),
                              QString::fromLatin1(c.read));
        }
        const CatalogueTimeouts timeouts = ReadCatalogueTimeouts(store);
        EXPECT_EQ(timeouts.connectSeconds, c.connectSeconds);
        EXPECT_EQ(timeouts.readSeconds, c.readSeconds);
    }
}

TEST(CatalogueConnection, ServerThatStallsIsGivenUpAfterTheTimeouts)
{
    const TestCatalogue catalogue = CreateCatalogue("stall");
    fixtures::TcpProxy proxy(fixtures::MariaDb().host, fixtures::MariaDb().port,
                             fixtures::TcpProxy::Mode::Stall);
    CatalogueConnection connection;
    PointAt(connection, catalogue);
    connection.setPort(proxy.port());
    // Short timeouts so that each stall ends within seconds.
    connection.setTimeouts({1, 1});
    RecordingStatusLine status;
    status.attach(connection);

    // Accepted and never answered: the connect gives up.
    EXPECT_EQ(connection.StartupConnect(), QString());
    EXPECT_FALSE(connection.isOpen());
    EXPECT_EQ(status.history().last(), NoConnection);

    // Open, then silent in the middle of a query: the query fails and the state shown follows.
    proxy.setMode(fixtures::TcpProxy::Mode::Pass);
    ASSERT_TRUE(connection.Reconnect());
    // Stalled only after the connect succeeded, so it is the read that times out.
    proxy.setMode(fixtures::TcpProxy::Mode::Stall);
    EXPECT_THROW(connection.query().run({QStringLiteral("SELECT 1")}), DatabaseError);
    EXPECT_FALSE(connection.isOpen());
    EXPECT_EQ(status.history().last(), NoConnection);
}

// The connection's owner (the window thread) handles its events while the server is silent: a
// wait repaints until the read time-out, and a keepWaiting that gives up ends the wait at once.
TEST(CatalogueConnection, TheOwnerHandlesEventsWhileTheServerIsSilentAndMayGiveTheWaitUp)
{
    const TestCatalogue catalogue = CreateCatalogue("silent");
    CatalogueConnection connection;
    // Gone before the connection, so that the connection's thread is not left waiting for it.
    fixtures::TcpProxy proxy(fixtures::MariaDb().host, fixtures::MariaDb().port);
    PointAt(connection, catalogue);
    connection.setPort(proxy.port());
    connection.setTimeouts({10, 2});
    RecordingStatusLine status;
    status.attach(connection);
    ASSERT_TRUE(connection.Reconnect());
    int ticks = 0;
    QTimer timer;
    timer.setInterval(10);
    // The timer fires only if events are processed during the blocked query, so the tick count
    // shows the wait does not freeze the owner's thread.
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start();

    proxy.setMode(fixtures::TcpProxy::Mode::Stall);
    EXPECT_THROW(connection.query().run({QStringLiteral("SELECT 1")}), DatabaseError);
    // 20 ticks at 10 ms is at least 200 ms of event handling, well within the read timeout of this
    // stall.
    EXPECT_GE(ticks, 20) << "the owner's timer did not fire during the wait";
    EXPECT_FALSE(connection.isOpen());

    // A long read timeout, so only the callback can end the next wait.
    connection.setTimeouts({10, 60});
    proxy.setMode(fixtures::TcpProxy::Mode::Pass);
    ASSERT_TRUE(connection.Reconnect());
    proxy.setMode(fixtures::TcpProxy::Mode::Stall);
    int passes = 0;
    {
        // The callback is asked repeatedly while the wait lasts and returns false on its fifth
        // call; the braces limit the scope to this one query.
        const CatalogueConnection::KeepWaitingScope waiting(connection, [&] { return ++passes < 5; });
        EXPECT_THROW(connection.query().run({QStringLiteral("SELECT 1")}), CatalogueWaitGivenUp);
    }
    // Exactly five calls: the wait ends on the first false.
    EXPECT_EQ(passes, 5);
    EXPECT_FALSE(connection.isOpen());
    EXPECT_EQ(status.history().last(), NoConnection);

    // The server back, a fresh connection answers; the abandoned one ends on its own.
    proxy.setMode(fixtures::TcpProxy::Mode::Pass);
    ASSERT_TRUE(connection.Reconnect());
    connection.query().run({QStringLiteral("SELECT 2 AS two")});
    // The alias is "two" but it is read back as "TWO", so field names are matched regardless of
    // case, as "n" is for N below.
    EXPECT_EQ(connection.query().fieldAsInteger(QStringLiteral("TWO")), 2);
}

TEST(CatalogueConnection, ReconnectWhileConnectedClosesAndOpensAgain)
{
    const TestCatalogue catalogue = CreateCatalogue("reconnect");
    CatalogueConnection connection;
    PointAt(connection, catalogue);
    RecordingStatusLine status;
    status.attach(connection);
    ASSERT_TRUE(connection.Reconnect());
    status.clear();
    QSignalSpy connected(&connection, &CatalogueConnection::afterConnect);
    QSignalSpy disconnected(&connection, &CatalogueConnection::afterDisconnect);

    EXPECT_TRUE(connection.Reconnect());
    EXPECT_EQ(disconnected.count(), 1);
    EXPECT_EQ(connected.count(), 1);
    // A reconnect while open first shows the closed state, then the open one.
    EXPECT_EQ(status.history().first(), NoConnection);
    EXPECT_EQ(status.history().last(), Ok);

    // Closing twice tells the window once.
    connection.Disconnect();
    connection.Disconnect();
    // The count of two includes the one from the Reconnect above, so the second Disconnect sent
    // nothing.
    EXPECT_EQ(disconnected.count(), 2);
    EXPECT_EQ(status.history().last(), NoConnection);
}

TEST(CatalogueQuery, WalksRowsAndReadsFieldsByNameAndPosition)
{
    const TestCatalogue catalogue = CreateCatalogue("query");
    catalogue.exec({"CREATE TABLE T (N INT NULL, S VARCHAR(20) NULL)",
                    "INSERT INTO T VALUES (7, 'Ölfilter'), (NULL, NULL), (-3, '12')"});
    CatalogueConnection connection;
    PointAt(connection, catalogue);
    ASSERT_TRUE(connection.Reconnect());
    CatalogueQuery& q = connection.query();

    q.clearSql();
    q.addSql(QStringLiteral("SELECT N, S "));
    q.addSql(QStringLiteral("FROM T "));
    q.addSql(QStringLiteral("ORDER BY N DESC"));
    // Parts added with addSql are joined with newlines, as the server log shows below.
    q.open();
    q.first();
    EXPECT_EQ(q.recordCount(), 3);
    QStringList seen;
    while (!q.eof()) {
        seen << QStringLiteral("%1|%2|%3|%4")
                    .arg(q.fieldAsInteger(QStringLiteral("n")))
                    .arg(q.fieldAsString(QStringLiteral("S")))
                    .arg(q.fieldAsInteger(0))
                    .arg(q.fieldAsString(1));
        q.next();
    }
    // NULL reads as 0 and as empty text.
    EXPECT_EQ(seen, (QStringList{QString::fromUtf8("7|\xc3\x96lfilter|7|\xc3\x96lfilter"), "-3|12|-3|12",
                                 "0||0|"}));
    EXPECT_EQ(SentStatements(catalogue).last(), QStringLiteral("SELECT N, S \nFROM T \nORDER BY N DESC"));

    // Misuse is an error with a text, not a crash.
    EXPECT_THROW(q.fieldAsInteger(0), DatabaseError); // past the last row
    q.run({QStringLiteral("SELECT S FROM T WHERE S = 'Ölfilter'")});
    // A text value that is not a number cannot be read as an integer.
    EXPECT_THROW(q.fieldAsInteger(QStringLiteral("S")), DatabaseError);
    EXPECT_THROW(q.fieldAsString(QStringLiteral("NOPE")), DatabaseError);
    EXPECT_THROW(q.fieldAsString(5), DatabaseError);
    EXPECT_THROW(q.run({QStringLiteral("SELECT * FROM NO_SUCH_TABLE")}), DatabaseError);
    EXPECT_TRUE(connection.isOpen()); // a rejected statement does not end the session

    // An empty result is at its end at once and counts no rows.
    q.run({QStringLiteral("SELECT N FROM T WHERE N > 100")});
    EXPECT_TRUE(q.eof());
    EXPECT_EQ(q.recordCount(), 0);
}

TEST(CatalogueQuery, BrokenConnectionFailsWithTheLayersErrorAndIsNotReopened)
{
    const TestCatalogue catalogue = CreateCatalogue("broken");
    CatalogueConnection connection;
    PointAt(connection, catalogue);
    ASSERT_TRUE(connection.Reconnect());
    QSignalSpy disconnected(&connection, &CatalogueConnection::afterDisconnect);

    // Waits on the server log for this account's SLEEP statement, then kills its session while the
    // query is running.
    std::thread killer([&] {
        if (const auto id = fixtures::WaitForStatement(catalogue.account.user, QStringLiteral("SLEEP(")))
            fixtures::KillConnection(*id);
    });
    try {
        connection.query().run({QStringLiteral("SELECT SLEEP(20) AS S")});
        ADD_FAILURE() << "the query did not fail";
    } catch (const DatabaseError& e) {
        EXPECT_FALSE(e.message().isEmpty());
        // The client library's codes for a lost connection and for a server that has gone away;
        // either may come, depending on when the kill arrives.
        EXPECT_TRUE(e.nativeCode() == "2013" || e.nativeCode() == "2006") << qPrintable(e.nativeCode());
    }
    // Joined before the next checks so the kill has surely happened.
    killer.join();

    // No silent reconnect: the connection shows closed until the next re-connect.
    EXPECT_FALSE(connection.isOpen());
    EXPECT_EQ(disconnected.count(), 1);
    EXPECT_THROW(connection.query().run({QStringLiteral("SELECT 1")}), DatabaseError);
    // Only an explicit Reconnect opens the connection again, after which queries work as before.
    EXPECT_TRUE(connection.Reconnect());
    connection.query().run({QStringLiteral("SELECT 1")});
    EXPECT_EQ(connection.query().fieldAsInteger(0), 1);
}
