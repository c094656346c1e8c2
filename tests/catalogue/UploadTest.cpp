// The catalogue upload and its dump loader against the test MariaDB server.
#include "tests/catalogue/CatalogueTestSupport.h"
#include "tests/catalogue/MaintenanceTestSupport.h"
#include "tests/catalogue/TecDocSource.h"
#include "tests/fixtures/TempDir.h"

#include "catalogue/CatalogueBuilder.h"
#include "catalogue/CatalogueQuery.h"
#include "catalogue/CatalogueUpload.h"
#include "catalogue/TecDocConnection.h"
#include "platform/TextFile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <random>

using namespace cataloguetest;

namespace {

QString MySqlFailure(const QString& type, const QString& message)
{
    // Builds the dialog text an upload failure is expected to show: the shared prefix, the error
    // type, " : ", the message and a closing bracket.
    return kMySqlFailurePrefix + type + QStringLiteral(" : ") + message + QStringLiteral("]");
}

QList<QVariantList> Rows(const QString& database, const QString& sql)
{
    return fixtures::QuerySql(database, sql);
}

QStringList SessionStatements(const QString& user)
{
    // Each statement the server logged for the given user, as its command type, a blank and its
    // text.
    QStringList out;
    for (const fixtures::LoggedStatement& s : fixtures::LoggedStatements(user))
        out << s.command + QLatin1Char(' ') + s.text;
    return out;
}

} // namespace

class Upload : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Two databases and two accounts: the upload writes with one, and the catalogue connection
        // starts on the other, so each test can tell which server the connection is left on
        // afterwards.
        database = fixtures::CreateDatabase(QStringLiteral("upload"));
        account = fixtures::CreateAccount();
        // The connection comes from the catalogue server, as in the program.
        catalogueDatabase = fixtures::CreateDatabase(QStringLiteral("catalogue"));
        // A known version in the catalogue database lets expectBackOnTheCatalogue prove the
        // connection points at it again by reading 2026/11 back.
        fixtures::ExecSql(catalogueDatabase,
                          {"CREATE TABLE PARAMETERS (name VARCHAR(50), value VARCHAR(50))",
                           "INSERT INTO PARAMETERS VALUES ('DB_DATA_VERSION', '2026/11')"});
        catalogueAccount = fixtures::CreateAccount(catalogueDatabase);
        connection.setHost(fixtures::MariaDb().host);
        connection.setPort(fixtures::MariaDb().port);
        connection.setDatabaseName(catalogueDatabase);
        connection.setUserName(catalogueAccount.user);
        connection.setPassword(catalogueAccount.password);
        connection.setConnectTimeout(10);
        // Records every status text the connection emits, in order, for the connected and
        // disconnected checks.
        QObject::connect(&connection, &CatalogueConnection::statusText,
                         [this](const QString& text) { statuses << text; });
        writeSettings(database);
    }

    void writeSettings(const QString& db, const QString& password = QString())
    {
        // A null password means the account's own; any other value, an empty one included, is
        // written as given. A null db leaves the Database key blank.
        const QString text =
            QStringLiteral("[ConToMySqlForUploadFiles]\nServer=%1\nDatabase=%2\nLogin=%3\nPass=%4\n")
                .arg(fixtures::MariaDb().host, db, account.user,
                     password.isNull() ? account.password : password);
        ASSERT_TRUE(dir.write(QStringLiteral("Marrowgate.ini"), text.toUtf8()));
    }
    // Whatever the upload did, the catalogue functions reach the catalogue server again.
    void expectBackOnTheCatalogue()
    {
        // Host, database, user and password must match the catalogue account, and the version read
        // through the connection must be the catalogue's, so a connection left on the upload
        // server fails here.
        EXPECT_TRUE(connection.isOpen());
        EXPECT_EQ(connection.host(), fixtures::MariaDb().host);
        EXPECT_EQ(connection.databaseName(), catalogueDatabase);
        EXPECT_EQ(connection.userName(), catalogueAccount.user);
        EXPECT_EQ(connection.password(), catalogueAccount.password);
        ASSERT_FALSE(statuses.isEmpty());
        EXPECT_EQ(statuses.last(), CatalogueConnection::ConnectedText);
        EXPECT_EQ(connection.ReadDataVersion(), QStringLiteral("2026/11"));
    }
    // Ends in a slash because the expected messages glue the file name straight onto this path.
    QString folder() const { return dir.path(QStringLiteral("work")) + QLatin1Char('/'); }
    void writeScript(const QString& name, const QByteArray& text)
    {
        QDir().mkpath(folder());
        QFile f(folder() + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    bool upload()
    {
        // Cleared first, so after each call the dialogs are only the ones that call showed.
        dialogs.clear();
        return UploadCatalogueScripts(connection, dir.path(QStringLiteral("Marrowgate.ini")), folder(), list);
    }

    // The builder's scripts of the small catalogue in the work folder, the creation script naming
    // 'target' instead of the catalogue database, so that tests running side by side do not meet.
    void buildScripts(const QString& target)
    {
        ASSERT_TRUE(QDir().mkpath(folder()));
        // A fresh SQLite source filled with the small catalogue, built into the work folder like
        // the program's scripts.
        TecDocSource source(dir.path(QStringLiteral("tecdoc.db")));
        FillSmallCatalogue(source);
        // The catalogue's tables hold three-byte UTF-8 only.
        source.exec(
            QStringLiteral("UPDATE TOF_DES_TEXTS SET TEX_TEXT = replace(TEX_TEXT, '\U0001F697', '\u2206')"));
        ASSERT_TRUE(dir.write(QStringLiteral("tecdoc.ini"), source.maintenanceSettings()));
        TecDocConnection tecdoc;
        RecordingFileList progress;
        // If the build fails, any dialogs it showed are printed.
        ASSERT_TRUE(BuildCatalogueScripts(tecdoc, dir.path(QStringLiteral("tecdoc.ini")), folder(), progress))
            << fixtures::Std(dialogs.shown.join('\n'));
        QByteArray text = dir.read(QStringLiteral("work/") + kCreationScriptName);
        // Every occurrence of the builder's database name is swapped for target, the USE statement
        // included, and the script is written back over itself.
        text.replace(CatalogueScriptDatabase, target.toUtf8());
        writeScript(kCreationScriptName, text);
        dialogs.clear();
    }

    fixtures::TempDir dir;
    fixtures::ScriptedDialogs dialogs;
    QString database;
    fixtures::MariaDbAccount account;
    QString catalogueDatabase;
    fixtures::MariaDbAccount catalogueAccount;
    CatalogueConnection connection;
    RecordingFileList list;
    QStringList statuses;
};

TEST_F(Upload, LoadsTheBuiltScriptsInListOrderOverOneConnection)
{
    // A database of its own, so the scripts' tables cannot land in the settings database, which is
    // checked to stay empty.
    const QString catalogue = fixtures::CreateDatabase(QStringLiteral("argentleaf"));
    buildScripts(catalogue);
    // The refreshed file list: sorted by name, the creation script first; a file left unticked.
    writeScript(QStringLiteral("notes.txt"), "not SQL");
    // Items 0 to 5, the six scripts, are ticked; notes.txt at item 6 is not and must come through
    // unchanged.
    list =
        RecordingFileList(kScriptsInListOrder + QStringList{QStringLiteral("notes.txt")}, {0, 1, 2, 3, 4, 5});

    EXPECT_TRUE(upload());

    EXPECT_EQ(dialogs.shown, QStringList());
    EXPECT_EQ(list.texts(), (QStringList{"[100%] 1-CREATING_DATABASE_AND_TABLES.sql", "[100%] datatext.sql",
                                         "[100%] language.sql", "[100%] parts.sql", "[100%] suppliers.sql",
                                         "[100%] tradegroups.sql", "notes.txt"}));
    EXPECT_EQ(list.ticks(), QList<bool>(7, false));
    // Each item selected while it loads, unticked once loaded.
    EXPECT_EQ(list.callsStartingWith(QStringLiteral("select")) +
                  list.callsStartingWith(QStringLiteral("untick")),
              (QStringList{"select 0", "select 1", "select 2", "select 3", "select 4", "select 5", "untick 0",
                           "untick 1", "untick 2", "untick 3", "untick 4", "untick 5"}));
    // Each script is selected before it is unticked, and the one before it is unticked before it
    // is selected, so only one file is in progress at a time.
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const QStringList calls = list.calls;
        EXPECT_LT(calls.indexOf(QStringLiteral("select %1").arg(i)),
                  calls.indexOf(QStringLiteral("untick %1").arg(i)));
        if (i > 0) {
            EXPECT_LT(calls.indexOf(QStringLiteral("untick %1").arg(i - 1)),
                      calls.indexOf(QStringLiteral("select %1").arg(i)));
        }
    }
    // The first two statuses come from the upload's own connect and disconnect; the last, checked
    // next, comes from the return to the catalogue.
    EXPECT_EQ(statuses.mid(0, 2),
              (QStringList{CatalogueConnection::ConnectedText, CatalogueConnection::DisconnectedText}));
    expectBackOnTheCatalogue();

    // The data went where the creation script's USE pointed, not into the database of the settings.
    EXPECT_EQ(Rows(database, QStringLiteral("SHOW TABLES")), QList<QVariantList>());
    // The version keeps its apostrophe and double quotes through the builder's escaping and the
    // loader.
    EXPECT_EQ(Rows(catalogue, "SELECT value FROM PARAMETERS WHERE name = 'DB_DATA_VERSION'"),
              QList<QVariantList>{{"2014/04 it's \"Q2\""}});
    // Languages 9 and 10 had no code and were left out by the builder.
    EXPECT_EQ(Rows(catalogue, "SELECT LNGID, NAME FROM LANGUAGES ORDER BY LNGID"),
              (QList<QVariantList>{{1, "de"}, {4, "en"}, {6, "pl"}, {11, "ru"}}));
    // Supplier 31 had a NULL brand and arrives as an empty string.
    EXPECT_EQ(Rows(catalogue, "SELECT SUPID, BRAND FROM SUPPLIERS ORDER BY SUPID"),
              (QList<QVariantList>{{7, "BOSCH"},
                                   {9, "O'Reilly \\ Söhne"},
                                   {12, "Ελληνικά \"quote\""},
                                   {30, "日本 \\'x"},
                                   {31, ""}}));
    // Group 20 keeps both of its texts in language 4, and text 1004 holds the three-byte character
    // that buildScripts put in place of the four-byte one.
    EXPECT_EQ(
        Rows(catalogue, "SELECT TG.GAID, TG.LNGID, T.NAME FROM TRADEGROUPS TG JOIN DATATEXT T ON "
                        "T.TEXTID = TG.TEXTID ORDER BY TG.TEXTID"),
        (QList<QVariantList>{{10, 1, "Ölfilter"},
                             {10, 4, "Oil filter"},
                             {20, 4, "Brake pad"},
                             {20, 4, "Brake pads\r\nset of 4"},
                             {30, 1, QStringLiteral("Tab\there \u2206 ") + QChar(26) + QChar(1) + "end\n"}}));
    // Article 5 had no link and gets group 0; article 1 had links to 20 and 10 and carries 10.
    EXPECT_EQ(Rows(catalogue, "SELECT ARTID, SUPID, GAID, CODEPART, FREECODEPART FROM PARTS ORDER BY ARTID"),
              (QList<QVariantList>{{1, 7, 10, "0 986-424.815", "0986424815"},
                                   {2, 9, 20, "oc 90/1", "OC901"},
                                   {3, 12, 30, "X'Y\\Z", "XYZ"},
                                   {4, 7, 10, "Ä-ß", ""},
                                   {5, 30, 0, "NOLINK-1", "NOLINK1"},
                                   {12, 7, 30, "ab\"c", "ABC"}}));

    // One session, plain queries only, so LOCK TABLES and USE held for the statements after them.
    const QList<fixtures::LoggedStatement> sent = fixtures::LoggedStatements(account.user);
    QSet<qint64> sessions;
    int scriptStatements = 0;
    // Only statements from the scripts are counted; each must have been sent as a plain Query, not
    // prepared, and all over one connection id.
    for (const fixtures::LoggedStatement& s : sent) {
        if (s.text.contains(QStringLiteral("LOCK TABLES")) ||
            s.text.startsWith(QStringLiteral("INSERT INTO `")) || s.text.startsWith(QStringLiteral("USE ")) ||
            s.text.startsWith(QStringLiteral("DROP TABLE"))) {
            EXPECT_EQ(s.command, QStringLiteral("Query")) << fixtures::Std(s.text);
            sessions.insert(s.connectionId);
            ++scriptStatements;
        }
    }
    EXPECT_EQ(sessions.size(), 1);
    EXPECT_EQ(scriptStatements, 1 + 3 + 1 + 8 + 5); // USE, LOCK/INSERT/UNLOCK, DROP/CREATE pairs, data
}

TEST_F(Upload, ShowsWholePercentsInTheItemText)
{
    // Ten statements of equal length: 10 %, 20 %, ... of the file after each.
    QByteArray script;
    for (int i = 0; i < 10; ++i)
        script += QStringLiteral("SELECT %1 AS n;\n").arg(i, 3, 10, QLatin1Char('0')).toUtf8();
    writeScript(QStringLiteral("ten.sql"), script);
    // The bracketed part of this name marks where the tag goes.
    writeScript(QStringLiteral("a[x]b.sql"), "SELECT 1;");
    list = RecordingFileList({QStringLiteral("ten.sql"), QStringLiteral("a[x]b.sql")}, {0, 1});

    EXPECT_TRUE(upload());
    QStringList shown;
    // mid(7) drops the "text 0 " that starts each recorded call.
    for (const QString& call : list.callsStartingWith(QStringLiteral("text 0 ")))
        shown << call.mid(7);
    EXPECT_EQ(shown, (QStringList{"[10%] ten.sql", "[20%] ten.sql", "[30%] ten.sql", "[40%] ten.sql",
                                  "[50%] ten.sql", "[60%] ten.sql", "[70%] ten.sql", "[80%] ten.sql",
                                  "[90%] ten.sql", "[100%] ten.sql"}));
    // A bracketed part of a name is where the percentage goes.
    EXPECT_EQ(list.texts()[1], QStringLiteral("a[100%]b.sql"));
}

TEST_F(Upload, TheProgressStaysOnTheLoadingItemWhenTheUserSelectsAnother)
{
    // The user clicks the other item whenever the window handles its events.
    class ClickingList : public RecordingFileList
    {
    public:
        using RecordingFileList::RecordingFileList;
        // Acts as a click on item 1 each time events are handled, while the loader must keep
        // writing progress to item 0.
        void processEvents() override
        {
            RecordingFileList::processEvents();
            selected = 1;
        }
    };
    // Statements slow enough for the window to handle events while the script loads.
    writeScript(QStringLiteral("slow.sql"), "SELECT SLEEP(0.05);\nSELECT SLEEP(0.05);\nSELECT 1;\n");
    ClickingList clicking({QStringLiteral("slow.sql"), QStringLiteral("other.sql")}, {0});
    EXPECT_TRUE(
        UploadCatalogueScripts(connection, dir.path(QStringLiteral("Marrowgate.ini")), folder(), clicking));
    // At least two event rounds show the window got to run while the sleeps were going on.
    EXPECT_GE(clicking.callsStartingWith(QStringLiteral("events")).size(), 2);
    // Item 1 keeps its text although it was the selected item.
    EXPECT_EQ(clicking.texts(), (QStringList{"[100%] slow.sql", "other.sql"}));
}

TEST(PercentTag, GoesInFrontOrReplacesTheBracketedPart)
{
    const struct
    {
        const char* text;
        int percent;
        const char* expected;
    } cases[] = {
        {"parts.sql", 0, "[0%] parts.sql"},
        {"[0%] parts.sql", 37, "[37%] parts.sql"},
        {"[99%] parts.sql", 100, "[100%] parts.sql"},
        {"a[x].sql", 5, "a[5%].sql"},
        {"[x] and [X]", 5, "[5%] and [5%]"},
        // No "[" before the first "]": nothing to replace, and no prefix either.
        {"a]b[c]d.sql", 5, "a]b[c]d.sql"},
    };
    // "parts.sql" has no brackets and gets a prefix; "[0%] parts.sql" has its bracketed part
    // replaced; in "[x] and [X]" both bracketed parts are replaced.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(WithPercentTag(QString::fromUtf8(c.text), c.percent), QString::fromUtf8(c.expected));
    }
}

TEST_F(Upload, AFailingStatementEndsTheUploadAndWhatRanBeforeStays)
{
    writeScript(QStringLiteral("a.sql"), "CREATE TABLE a (n INT);\nINSERT INTO a VALUES (1);\n");
    // b.sql's first two statements take 24 and 26 bytes, and the third, with its unclosed "(3;",
    // fails; the file is 101 bytes in all.
    writeScript(QStringLiteral("b.sql"),
                "CREATE TABLE b (n INT);\nINSERT INTO b VALUES (2);\nINSERT INTO b VALUES "
                "(3;\nINSERT INTO b VALUES (4);\n");
    writeScript(QStringLiteral("c.sql"), "CREATE TABLE c (n INT);\n");
    list = RecordingFileList({"a.sql", "b.sql", "c.sql", "d.sql"}, {0, 1, 2});

    EXPECT_FALSE(upload());

    // One dialog only; b.sql's last progress was 50 of 101 bytes done, which truncates to 49%.
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_TRUE(
        dialogs.shown[0].startsWith(kMySqlFailurePrefix + QStringLiteral("EDatabaseError : You have an error "
                                                                         "in your SQL syntax")))
        << fixtures::Std(dialogs.shown[0]);
    // The message ends with the third line of b.sql, where the failing statement starts, and the
    // file's full path.
    EXPECT_TRUE(dialogs.shown[0].endsWith(QStringLiteral(" (line 3 of the file \"%1b.sql\")]").arg(folder())))
        << fixtures::Std(dialogs.shown[0]);
    // The failing file keeps its last percentage and its tick; later ones stay ticked.
    EXPECT_EQ(list.texts(), (QStringList{"[100%] a.sql", "[49%] b.sql", "c.sql", "d.sql"}));
    // a.sql loaded and is unticked; b.sql failed and c.sql never started, so both stay ticked;
    // d.sql was never ticked.
    EXPECT_EQ(list.ticks(), (QList<bool>{false, true, true, false}));
    // What ran before the failure stays: a's row, b's table and its first row; b's fourth
    // statement and all of c never ran.
    EXPECT_EQ(Rows(database, "SELECT n FROM a"), QList<QVariantList>{{1}});
    EXPECT_EQ(Rows(database, "SELECT n FROM b"), QList<QVariantList>{{2}});
    EXPECT_EQ(Rows(database, "SHOW TABLES LIKE 'c'"), QList<QVariantList>());
    expectBackOnTheCatalogue();
}

TEST_F(Upload, EndsAtAFileThatIsNotThereOrNotUtf8)
{
    const struct
    {
        const char* name;
        QByteArray bytes; // empty: no file
        QString message;
    } cases[] = {
        {"gone.sql",
         {},
         MySqlFailure("EFOpenError", "Cannot open file \"%1gone.sql\". No such file or directory")},
        {"latin1.sql", "SELECT 1;\nINSERT INTO t VALUES ('\xD6l');\n",
         MySqlFailure("EConvertError",
                      "The file \"%1latin1.sql\" is not UTF-8 text (in the statement before byte 39)")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty byte array writes no file, so gone.sql does not exist.
        if (!c.bytes.isEmpty())
            writeScript(QString::fromUtf8(c.name), c.bytes);
        list = RecordingFileList({QString::fromUtf8(c.name), QStringLiteral("after.sql")}, {0, 1});
        EXPECT_FALSE(upload());
        // latin1.sql is 39 bytes, so the byte named is the end of its second statement, which
        // holds the byte that is not valid UTF-8.
        EXPECT_EQ(dialogs.shown, QStringList{c.message.arg(folder())});
        // Nothing was loaded, so both items keep their ticks.
        EXPECT_EQ(list.ticks(), (QList<bool>{true, true}));
    }
}

TEST_F(Upload, AFailingStatementIsNamedByItsFileAndFirstLine)
{
    const struct
    {
        const char* why;
        QByteArray script;
        int line;
    } cases[] = {
        {"after a byte-order mark, comments and blank lines",
         "\xEF\xBB\xBF-- head\n\n# note\nSELECT 1;\nSELEC 2;\n", 5},
        {"a statement over several lines", "SELECT 1;\nSELECT\n  1 +\n  ;\n", 2},
        {"the second statement of a line", "SELECT 1; SELEC 2;\n", 1},
        {"after a block comment over lines", "SELECT 1;\n/* a\nb */\n\n  SELEC 2;", 5},
        {"after a line break in a string", "SELECT 'a\nb\nc';\nSELEC 2;\n", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        writeScript(QStringLiteral("bad.sql"), c.script);
        list = RecordingFileList({QStringLiteral("bad.sql")}, {0});
        EXPECT_FALSE(upload());
        ASSERT_EQ(dialogs.shown.size(), 1);
        EXPECT_TRUE(dialogs.shown[0].startsWith(kMySqlFailurePrefix + QStringLiteral("EDatabaseError : ")));
        EXPECT_TRUE(dialogs.shown[0].endsWith(
            QStringLiteral(" (line %1 of the file \"%2bad.sql\")]").arg(c.line).arg(folder())))
            << fixtures::Std(dialogs.shown[0]);
    }
}

TEST_F(Upload, AStatementAboveTheServersPacketLimitIsNamedAndNotSent)
{
    // The limit is read from the running server, so the statement built below fits its
    // configuration whatever it is.
    const qint64 limit = Rows(QString(), QStringLiteral("SELECT @@max_allowed_packet"))[0][0].toLongLong();
    ASSERT_GT(limit, 0);
    // With the command byte in front, a statement of exactly the limit is one byte too many.
    const QByteArray insert = "INSERT INTO big VALUES ('" + QByteArray(limit - 27, 'x') + "')";
    ASSERT_EQ(insert.size(), limit);
    writeScript(QStringLiteral("big.sql"), "CREATE TABLE big (t LONGTEXT);\n" + insert + ";\nSELECT 1;\n");
    writeScript(QStringLiteral("after.sql"), "CREATE TABLE after_big (n INT);\n");
    list = RecordingFileList({QStringLiteral("big.sql"), QStringLiteral("after.sql")}, {0, 1});

    EXPECT_FALSE(upload());

    // Both numbers in the message equal limit: the statement's size and the server's setting.
    EXPECT_EQ(dialogs.shown,
              QStringList{MySqlFailure(
                  "EDatabaseError", QStringLiteral("The statement at line 2 of the file \"%1big.sql\" is %2 "
                                                   "bytes, more than the server's max_allowed_packet of %3 "
                                                   "bytes")
                                        .arg(folder())
                                        .arg(limit)
                                        .arg(limit))});
    // The refusal ends the upload before anything is unticked.
    EXPECT_EQ(list.ticks(), (QList<bool>{true, true}));
    // The CREATE TABLE ran, but the oversized INSERT never reached the server, and neither SELECT
    // 1 nor after.sql ran.
    EXPECT_EQ(Rows(database, "SELECT COUNT(*) FROM big"), QList<QVariantList>{{0}});
    EXPECT_EQ(Rows(database, "SHOW TABLES LIKE 'after_big'"), QList<QVariantList>());
    expectBackOnTheCatalogue();
}

TEST_F(Upload, TheCatalogueFunctionsReachTheCatalogueServerAgainAfterwards)
{
    // An upload server named without a database, as the settings example has it: a catalogue query
    // left on it fails "No database selected".
    writeSettings(QString());
    writeScript(QStringLiteral("a.sql"), "SELECT 1;\n");
    list = RecordingFileList({QStringLiteral("a.sql")}, {0});
    ASSERT_TRUE(upload());
    // The part lookup and the parts tables re-connect before they ask.
    EXPECT_TRUE(connection.Reconnect());
    EXPECT_NO_THROW(connection.query().run({QStringLiteral("SELECT name FROM PARAMETERS")}));
    expectBackOnTheCatalogue();
}

TEST_F(Upload, ADataScriptLoadedTwiceFailsOnItsKeys)
{
    // This time the built scripts target the settings database.
    buildScripts(database);
    // The tables are created directly, not by uploading the creation script.
    fixtures::ExecSql(QString(), CreationStatements(CreationScriptLines(), database));
    // The same language script twice: the first copy loads and the second hits the primary key on
    // its first line.
    list = RecordingFileList({kLanguageScriptName, kLanguageScriptName}, {0, 1});
    EXPECT_FALSE(upload());
    EXPECT_EQ(dialogs.shown,
              QStringList{MySqlFailure(
                  "EDatabaseError",
                  QStringLiteral("Duplicate entry '1' for key 'PRIMARY' (line 1 of the file \"%1%2\")")
                      .arg(folder(), kLanguageScriptName))});
    // The first copy's four languages stay, and the second item keeps its tick.
    EXPECT_EQ(list.ticks(), (QList<bool>{false, true}));
    EXPECT_EQ(Rows(database, "SELECT COUNT(*) FROM LANGUAGES"), QList<QVariantList>{{4}});
}

TEST_F(Upload, NothingTickedOnlyConnectsAndDisconnects)
{
    list = RecordingFileList({"a.sql", "b.sql"}, {});
    EXPECT_TRUE(upload());
    EXPECT_EQ(dialogs.shown, QStringList());
    EXPECT_EQ(statuses.mid(0, 2),
              (QStringList{CatalogueConnection::ConnectedText, CatalogueConnection::DisconnectedText}));
    expectBackOnTheCatalogue();
    // No item is ever selected when none is ticked.
    EXPECT_EQ(list.callsStartingWith(QStringLiteral("select")), QStringList());
    const QStringList sent = SessionStatements(account.user);
    // Without the session in the log, the check below would pass without testing anything.
    ASSERT_FALSE(sent.isEmpty()) << "the upload's session is not in the server's log";
    // No statement of the session names a.sql.
    for (const QString& statement : sent)
        EXPECT_FALSE(statement.contains(QStringLiteral("a.sql"))) << fixtures::Std(statement);
}

TEST_F(Upload, ARefusedLoginShowsTheServersReason)
{
    writeSettings(database, QStringLiteral("wrong password"));
    writeScript(QStringLiteral("a.sql"), "SELECT 1;");
    list = RecordingFileList({"a.sql"}, {0});
    EXPECT_FALSE(upload());
    ASSERT_EQ(dialogs.shown.size(), 1);
    // The server's own access-denied text follows the error type.
    EXPECT_TRUE(
        dialogs.shown[0].startsWith(kMySqlFailurePrefix + QStringLiteral("EDatabaseError : Access denied")))
        << fixtures::Std(dialogs.shown[0]);
    // A refused login leaves the item's text and tick as they were.
    EXPECT_EQ(list.texts(), QStringList{"a.sql"});
    EXPECT_EQ(list.ticks(), QList<bool>{true});
    expectBackOnTheCatalogue();
}

namespace {

// Runs mariadb-dump against the test server; returns the dump.
QByteArray Dump(const QString& database, const QStringList& options)
{
    // The dump connects over TCP with the fixture's server host, port and account.
    const fixtures::MariaDbInfo& server = fixtures::MariaDb();
    QProcess dump;
    dump.start(QStringLiteral("mariadb-dump"),
               QStringList{"--protocol=TCP", "-h", server.host, "-P", QString::number(server.port), "-u",
                           server.user, "--password=" + server.password}
                   << options << database);
    // On a 60-second timeout or a nonzero exit the failure is recorded without stopping the test,
    // and whatever output there was is still returned.
    if (!dump.waitForFinished(60000) || dump.exitCode() != 0)
        ADD_FAILURE() << dump.readAllStandardError().toStdString();
    return dump.readAllStandardOutput();
}

} // namespace

TEST_F(Upload, ADumpOfAwkwardStringsComesBackRowForRow)
{
    const QString source = fixtures::CreateDatabase(QStringLiteral("dumped"));
    // A table name with a semicolon and a column name with a doubled backtick test that the
    // splitter and the dump's quoting agree.
    fixtures::ExecSql(
        source, {"CREATE TABLE awkward (id INT PRIMARY KEY, s VARCHAR(200) CHARACTER SET utf8mb4 COLLATE "
                 "utf8mb4_bin, "
                 "t TEXT CHARACTER SET utf8mb4 COLLATE utf8mb4_bin, b BLOB, d DECIMAL(10,3), n INT NULL)",
                 "CREATE TABLE `semi;colon` (`we``ird` INT)", "INSERT INTO `semi;colon` VALUES (1)"});
    // Strings that look like quotes, escapes, comment markers and executable comments, plus CR LF,
    // control characters, a NUL, characters of several byte lengths, an empty string and trailing
    // blanks.
    const QStringList texts{"it's",
                            "back\\slash",
                            "\\'",
                            "a;b",
                            "-- not a comment",
                            "# no",
                            "/* no */",
                            "*/",
                            "/*! no */",
                            "\"quoted\"",
                            "line\r\nbreak",
                            "tab\there",
                            QString(QChar(0)) + "nul",
                            QString(QChar(26)),
                            "Ölfilter \U0001F697 日本",
                            "",
                            " trailing  "};
    QSqlDatabase db = fixtures::OpenConnection(source);
    QSqlQuery insert(db);
    insert.prepare("INSERT INTO awkward VALUES (?, ?, ?, ?, ?, ?)");
    for (int i = 0; i < texts.size(); ++i) {
        QByteArray blob;
        // Row i's blob holds all 256 byte values, starting at i.
        for (int b = 0; b < 256; ++b)
            blob += char((b + i) % 256);
        insert.addBindValue(i);
        insert.addBindValue(texts[i]);
        // Column t takes the next string repeated three times, wrapping to the first after the
        // last.
        insert.addBindValue(texts[(i + 1) % texts.size()].repeated(3));
        insert.addBindValue(blob);
        // For i = 0 this gives "0.125" and for i = 1 "-1.125".
        insert.addBindValue(QStringLiteral("%1.125").arg(-i));
        // Odd rows store i in n, even rows NULL.
        insert.addBindValue(i % 2 ? QVariant(i) : QVariant());
        ASSERT_TRUE(insert.exec()) << insert.lastError().text().toStdString();
    }
    fixtures::CloseConnection(db);

    // Binary columns as hexadecimal: the script is UTF-8 text then.
    writeScript(QStringLiteral("dump.sql"), Dump(source, {"--hex-blob"}));
    list = RecordingFileList({QStringLiteral("dump.sql")}, {0});
    EXPECT_TRUE(upload());
    EXPECT_EQ(dialogs.shown, QStringList());
    for (const char* sql : {"SELECT * FROM awkward ORDER BY id", "SELECT * FROM `semi;colon`"}) {
        SCOPED_TRACE(sql);
        const QList<QVariantList> original = Rows(source, sql);
        // awkward must hold one row per string and the semicolon table one row, so an empty source
        // cannot pass.
        EXPECT_EQ(original.size(), QString(sql).contains("awkward") ? texts.size() : 1);
        // Every column is compared as read back from both databases.
        EXPECT_EQ(Rows(database, sql), original);
    }
}

TEST_F(Upload, ADumpWithRawBinaryIsRefusedNotAltered)
{
    const QString source = fixtures::CreateDatabase(QStringLiteral("binary"));
    // Without --hex-blob the dump writes these bytes raw, and 0xFF never occurs in UTF-8 text.
    fixtures::ExecSql(source, {"CREATE TABLE raw (b BLOB)", "INSERT INTO raw VALUES (0x41FF42)"});
    writeScript(QStringLiteral("dump.sql"), Dump(source, {}));
    list = RecordingFileList({QStringLiteral("dump.sql")}, {0});
    EXPECT_FALSE(upload());
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_TRUE(dialogs.shown[0].startsWith(kMySqlFailurePrefix + QStringLiteral("EConvertError : ")));
    // The dump's CREATE TABLE ran before the refused statement, so the table exists and stays
    // empty.
    EXPECT_EQ(Rows(database, "SELECT COUNT(*) FROM raw"), QList<QVariantList>{{0}});
}

TEST_F(Upload, RandomStringsSurviveEscapingLoadingAndReadingBack)
{
    // A new seed each run, shown on failure through SCOPED_TRACE, so the same strings can be
    // rebuilt.
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    const QList<char32_t> awkward{0,   '\'', '"', '\\', '\n', '\r', 26, ';', '-',
                                  '#', '/',  '*', '`',  ' ',  9,    1,  31};
    const auto codePoint = [&]() -> char32_t {
        // One draw in four picks an awkward character, one an ASCII one, and two a code point of
        // any plane.
        switch (random() % 4) {
        case 0:
            return awkward[random() % awkward.size()];
        case 1:
            return char32_t(random() % 0x80);
        default: {
            // Any plane, surrogates excluded.
            char32_t c = 0;
            // Surrogate values are drawn again, as they have no UTF-8 form of their own.
            do
                c = char32_t(random() % 0x110000);
            while (c >= 0xD800 && c <= 0xDFFF);
            return c;
        }
        }
    };
    QStringList strings;
    for (int i = 0; i < 300; ++i) {
        QString s;
        // From 0 to 39 code points, so empty strings occur too.
        const int length = int(random() % 40);
        for (int k = 0; k < length; ++k) {
            const char32_t c = codePoint();
            s += QString::fromUcs4(&c, 1);
        }
        strings << s;
    }
    QStringList lines{
        "CREATE TABLE r (id INT PRIMARY KEY, s TEXT CHARACTER SET utf8mb4 COLLATE utf8mb4_bin);"};
    QString insert = QStringLiteral("INSERT INTO `r` (`id`, `s`) VALUES ");
    // All 300 rows in one INSERT, each string through EscapeSqlString, so the loader's splitting
    // meets every awkward character inside quotes.
    for (int i = 0; i < strings.size(); ++i)
        insert += QStringLiteral("%1(%2,'%3')").arg(i ? "," : "").arg(i).arg(EscapeSqlString(strings[i]));
    lines << insert + QLatin1Char(';');
    // Encoded as UTF-8 with a byte-order mark, like the demo scripts, which the loader must skip.
    writeScript(QStringLiteral("random.sql"), EncodeTextLines(lines, TextFileEncoding::Utf8Bom));
    list = RecordingFileList({QStringLiteral("random.sql")}, {0});

    EXPECT_TRUE(upload());
    EXPECT_EQ(dialogs.shown, QStringList());
    const QList<QVariantList> rows = Rows(database, "SELECT id, s FROM r ORDER BY id");
    ASSERT_EQ(rows.size(), strings.size());
    // Row i must equal string i exactly; the utf8mb4_bin column keeps case and trailing blanks.
    for (int i = 0; i < strings.size(); ++i)
        EXPECT_EQ(rows[i].value(1).toString(), strings[i]) << "row " << i;
}
