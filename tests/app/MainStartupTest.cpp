// Start-up and shutdown of the main window against a real catalogue server.
#include "MainTestSupport.h"

#include "catalogue/CatalogueLists.h"
#include "settings/SettingsStore.h"
#include "tests/catalogue/CatalogueTestSupport.h"
#include "tests/fixtures/TcpProxy.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace apptest;

namespace {
// Text of the one dialog a start-up shows when it loads its lists from the catalogue instead of
// from the stored files; tests compare dialogs.shown with it to tell which path a start-up took.
const QString InitialLoad = QStringLiteral("Will be loading of initial configurations ...");

// The catalogue has data version "12/3", two languages and three suppliers. Each trade group has a
// text in language 4 ('en') and some also in language 1 ('de'), for example group 10 is "Filters"
// or "Filter", so the expected lists also prove which language was picked.
cataloguetest::TestCatalogue makeCatalogue()
{
    cataloguetest::TestCatalogue c =
        cataloguetest::CreateCatalogue(QStringLiteral("shell"), QStringLiteral("12/3"));
    c.exec({"INSERT INTO LANGUAGES VALUES (1,'de'),(4,'en')",
            "INSERT INTO SUPPLIERS VALUES (7,'BOSCH'),(9,'ARVELTA'),(3,'mann')",
            "INSERT INTO DATATEXT VALUES "
            "(100,'Filters'),(101,'Brakes'),(102,'Wipers'),(200,'Filter'),(201,'Bremsen')",
            "INSERT INTO TRADEGROUPS VALUES (10,4,100),(20,4,101),(30,4,102),(10,1,200),(20,1,201)"});
    return c;
}

// Returns the expected bytes stored under the test data folder. With the variable set to 1 and the
// file writable, it writes actual and returns it, so that run compares equal. A missing file
// yields an empty array, so the comparison fails instead of passing.
QByteArray golden(const QString& name, const QByteArray& actual)
{
    const QString path = QStringLiteral(CORVINEL_APP_TEST_DATA "/") + name;
    QFile f(path);
    // CORVINEL_UPDATE_GOLDEN=1 writes the files anew; review the difference before committing it.
    if (qEnvironmentVariableIntValue("CORVINEL_UPDATE_GOLDEN") == 1 && f.open(QIODevice::WriteOnly)) {
        f.write(actual);
        return actual;
    }
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

class MainStartup : public ::testing::Test
{
protected:
    // A fresh catalogue for each test; dir is a fresh fixture member too, so each test starts
    // without settings files.
    void SetUp() override { catalogue = makeCatalogue(); }

    // Only builds and wires the window; the caller starts it. Because the options point at the
    // same dir, a second window reads what an earlier one saved. Every status text is appended to
    // statuses in order, repeats included.
    std::unique_ptr<MainWindow> window()
    {
        auto form = std::make_unique<MainWindow>(OptionsFor(dir));
        cataloguetest::PointAt(*form->catalogueConnection, catalogue);
        QObject::connect(form.get(), &MainWindow::statusTextChanged,
                         [this](const QString& t) { statuses << t; });
        return form;
    }

    // First start and a shutdown with some ticks, as a user would leave it.
    void firstRun()
    {
        auto form = window();
        form->startUpOnFirstShow();
        // Brands come sorted as ARVELTA, BOSCH, mann, so items 0 and 2 are ARVELTA and mann. Trade
        // groups come as Brakes, Filters, Wipers, so item 1 is Filters. Later tests expect exactly
        // these ticks back.
        Control<QListWidget>(*form, "CheckListBox1")->item(0)->setCheckState(Qt::Checked);
        Control<QListWidget>(*form, "CheckListBox1")->item(2)->setCheckState(Qt::Checked);
        Control<QListWidget>(*form, "CheckListBox2")->item(1)->setCheckState(Qt::Checked);
        // A failed ASSERT here ends only this helper; the calling test goes on.
        ASSERT_TRUE(form->saveBeforeClose());
    }

    cataloguetest::TestCatalogue catalogue;
    fixtures::TempDir dir;
    // Records each dialog text shown; tests clear it between windows so only the later start-up
    // counts.
    ScriptedDialogs dialogs;
    ShellRecorder shell;
    QStringList statuses;
};

TEST_F(MainStartup, FirstStartLoadsTheCatalogue)
{
    auto form = window();
    form->startUpOnFirstShow();
    EXPECT_EQ(dialogs.shown, QStringList{InitialLoad});
    // Language 4 is 'en', the one chosen here.
    EXPECT_EQ(Control<QComboBox>(*form, "ComboBox1")->currentText(), QStringLiteral("en"));
    EXPECT_EQ(Control<QLineEdit>(*form, "Edit2")->text(), QStringLiteral("12/3"));
    EXPECT_EQ(Texts(Control<QListWidget>(*form, "CheckListBox1")), QStringList({"ARVELTA", "BOSCH", "mann"}));
    EXPECT_EQ(Ticks(Control<QListWidget>(*form, "CheckListBox1")), QList<bool>(3, false));
    // Sorted by text, not by group id: by id the order would be Filters, Brakes, Wipers.
    EXPECT_EQ(Texts(Control<QListWidget>(*form, "CheckListBox2")),
              QStringList({"Brakes", "Filters", "Wipers"}));
    EXPECT_EQ(Ticks(Control<QListWidget>(*form, "CheckListBox2")), QList<bool>(3, false));
    // The bracket counts ticked trade groups: 0 here, 1 after firstRun ticks Filters.
    EXPECT_EQ(Control<QLabel>(*form, "Label13")->text(), QStringLiteral("TRADE GROUPS [0]"));
    EXPECT_EQ(Control<QLabel>(*form, "Label6")->text(),
              QStringLiteral("SETTING DATA ::  | en | ver.data 12/3"));
    // Saved at the end of start-up, with the list sections erased.
    ASSERT_TRUE(dir.exists(QStringLiteral("Tesmarin.ini")));
    // The language list section is not kept in the settings file after start-up.
    EXPECT_FALSE(SettingsStore(dir.path(QStringLiteral("Tesmarin.ini")))
                     .SectionExists(QStringLiteral("SETTINGDATA_LANG")));
    // The connect event and the connect step both report; a repeated text changes nothing shown.
    QStringList shown;
    // Keeps a text only when it differs from the one before, so "OK, OK, Wait" becomes "OK, Wait".
    for (const QString& t : std::as_const(statuses))
        if (shown.isEmpty() || shown.last() != t)
            shown << t;
    EXPECT_EQ(shown, QStringList({"Internet connection is OK !", "Wait, load list of languages ...",
                                  "Wait, load list of brands ...", "Wait, load list of trade groups ...",
                                  "Running ...", "No internet connection !", "Internet connection is OK !"}));
}

TEST_F(MainStartup, ShutdownWritesTheGoldenSettingsFile)
{
    firstRun();
    const QByteArray written = dir.read(QStringLiteral("Tesmarin.ini"));
    // Both sides are compared as UTF-8 text.
    EXPECT_EQ(QString::fromUtf8(written),
              QString::fromUtf8(golden(QStringLiteral("shutdown-Tesmarin.ini"), written)));
    // Ini adds the BOM and turns each line end into CR LF.
    EXPECT_EQ(dir.read(QStringLiteral("ListOfBrands.ini")), Ini("ARVELTA\nBOSCH\nmann\n"));
    // The file name carries the language and the data version without its slash ("12/3" gives
    // "123"). Each line has the group id in brackets, and lines are sorted by text.
    EXPECT_EQ(dir.read(QStringLiteral("ListOfTradeGroup[en][123].ini")),
              Ini("[20]Brakes\n[10]Filters\n[30]Wipers\n"));
}

TEST_F(MainStartup, SecondStartRestoresTheListsWithoutListQueries)
{
    firstRun();
    // The recorders are emptied and the statement count is taken, so only the second start-up is
    // checked.
    dialogs.clear();
    statuses.clear();
    const qsizetype sentBefore = cataloguetest::SentStatements(catalogue).size();

    auto form = window();
    form->startUpOnFirstShow();
    EXPECT_TRUE(dialogs.shown.isEmpty()) << qPrintable(dialogs.shown.join('|'));
    EXPECT_EQ(Control<QComboBox>(*form, "ComboBox1")->currentText(), QStringLiteral("en"));
    EXPECT_EQ(Texts(Control<QListWidget>(*form, "CheckListBox1")), QStringList({"ARVELTA", "BOSCH", "mann"}));
    EXPECT_EQ(Ticks(Control<QListWidget>(*form, "CheckListBox1")), QList<bool>({true, false, true}));
    EXPECT_EQ(Ticks(Control<QListWidget>(*form, "CheckListBox2")), QList<bool>({false, true, false}));
    EXPECT_EQ(Control<QLabel>(*form, "Label13")->text(), QStringLiteral("TRADE GROUPS [1]"));
    const QStringList sent = cataloguetest::SentStatements(catalogue).mid(sentBefore);
    // With the stored version equal to the catalogue's, the version query is the only statement;
    // the lists and ticks come from the stored files.
    ASSERT_EQ(sent.size(), 1) << qPrintable(sent.join(QLatin1Char('\n')));
    EXPECT_EQ(sent[0].trimmed(),
              QStringLiteral("SELECT value FROM PARAMETERS WHERE name = 'DB_DATA_VERSION'"));
}

TEST_F(MainStartup, ChangedDataVersionReloadsWithoutTicks)
{
    firstRun();
    dialogs.clear();
    // A new data version makes the stored lists stale. They are queried again, the load dialog
    // shows, and the stored ticks are dropped.
    catalogue.exec({"UPDATE PARAMETERS SET value = '12/4'"});
    auto form = window();
    form->startUpOnFirstShow();
    EXPECT_EQ(dialogs.shown, QStringList{InitialLoad});
    EXPECT_EQ(Control<QLineEdit>(*form, "Edit2")->text(), QStringLiteral("12/4"));
    EXPECT_EQ(Ticks(Control<QListWidget>(*form, "CheckListBox1")), QList<bool>(3, false));
    EXPECT_EQ(Ticks(Control<QListWidget>(*form, "CheckListBox2")), QList<bool>(3, false));
}

TEST_F(MainStartup, UnreachableServerUsesTheStoredLists)
{
    firstRun();
    dialogs.clear();
    statuses.clear();
    auto form = window();
    // Nothing listens on this port, so the connect fails within the short time-out.
    form->catalogueConnection->setPort(ClosedPort());
    form->catalogueConnection->setConnectTimeout(2);
    form->startUpOnFirstShow();
    EXPECT_TRUE(dialogs.shown.isEmpty()) << qPrintable(dialogs.shown.join('|'));
    // Without the server every connection report says so, yet the start-up still reaches "Running
    // ..." with the version and lists from the stored files.
    EXPECT_EQ(statuses.first(), QStringLiteral("No internet connection !"));
    EXPECT_EQ(statuses.last(), QStringLiteral("No internet connection !"));
    EXPECT_TRUE(statuses.contains(QStringLiteral("Running ...")));
    EXPECT_FALSE(statuses.contains(QStringLiteral("Internet connection is OK !")));
    EXPECT_EQ(Control<QLineEdit>(*form, "Edit2")->text(), QStringLiteral("12/3"));
    EXPECT_EQ(Ticks(Control<QListWidget>(*form, "CheckListBox1")), QList<bool>({true, false, true}));
    EXPECT_EQ(Texts(Control<QListWidget>(*form, "CheckListBox2")),
              QStringList({"Brakes", "Filters", "Wipers"}));
}

TEST_F(MainStartup, ReconnectAfterAFirstStartWithoutTheServerLoadsTheLists)
{
    // In Drop mode the proxy cuts the connection, so this first start finds no server and no
    // stored files, and leaves the lists empty.
    fixtures::TcpProxy proxy(fixtures::MariaDb().host, fixtures::MariaDb().port,
                             fixtures::TcpProxy::Mode::Drop);
    auto form = window();
    form->catalogueConnection->setPort(proxy.port());
    form->catalogueConnection->setConnectTimeout(2);
    form->startUpOnFirstShow();
    ASSERT_EQ(Control<QListWidget>(*form, "CheckListBox1")->count(), 0);
    ASSERT_EQ(Control<QComboBox>(*form, "ComboBox1")->count(), 0);

    // Pass lets the same port reach the database. SpeedButton12 connects again and loads the lists
    // with no dialog.
    proxy.setMode(fixtures::TcpProxy::Mode::Pass);
    dialogs.clear();
    statuses.clear();
    QTest::mouseClick(Control<QToolButton>(*form, "SpeedButton12"), Qt::LeftButton);
    EXPECT_TRUE(dialogs.shown.isEmpty()) << qPrintable(dialogs.shown.join('|'));
    EXPECT_EQ(Control<QComboBox>(*form, "ComboBox1")->currentText(), QStringLiteral("en"));
    EXPECT_EQ(Texts(Control<QListWidget>(*form, "CheckListBox1")), QStringList({"ARVELTA", "BOSCH", "mann"}));
    EXPECT_EQ(Texts(Control<QListWidget>(*form, "CheckListBox2")),
              QStringList({"Brakes", "Filters", "Wipers"}));
    EXPECT_EQ(Control<QLineEdit>(*form, "Edit2")->text(), QStringLiteral("12/3"));
    ASSERT_FALSE(statuses.isEmpty());
    EXPECT_EQ(statuses.last(), QStringLiteral("Internet connection is OK !"));

    // Loaded lists are the user's: a later re-connect keeps them and their ticks, without a query.
    Control<QListWidget>(*form, "CheckListBox1")->item(1)->setCheckState(Qt::Checked);
    const int before = int(cataloguetest::SentStatements(catalogue).size());
    QTest::mouseClick(Control<QToolButton>(*form, "SpeedButton12"), Qt::LeftButton);
    // Item 1 is BOSCH, the tick set just before the click; the statement count is unchanged.
    EXPECT_EQ(Ticks(Control<QListWidget>(*form, "CheckListBox1")), QList<bool>({false, true, false}));
    EXPECT_EQ(int(cataloguetest::SentStatements(catalogue).size()), before);

    // The lists are stored under the version as after a first start with the server.
    ASSERT_TRUE(form->saveBeforeClose());
    // The version the re-connect read is saved as if the first start had had the server.
    SettingsStore stored(dir.path(QStringLiteral("Tesmarin.ini")));
    EXPECT_EQ(stored.ReadString(QStringLiteral("SETTINGDATA"), QStringLiteral("VerData"), QString()),
              QStringLiteral("12/3"));
}

TEST_F(MainStartup, MissingCacheWhileUnreachableStillRestoresTheOtherSettings)
{
    firstRun();
    {
        // The block writes two values to disk with UpdateFile and ends the store's life before the
        // window reads the file.
        SettingsStore store(dir.path(QStringLiteral("Tesmarin.ini")));
        store.WriteString(QStringLiteral("SETTINGDATA"), QStringLiteral("ValueFactor"),
                          QStringLiteral("2,5"));
        store.WriteString(QStringLiteral("SETTINGDATA"), QStringLiteral("FolderForFiles"),
                          QStringLiteral("D:\\kept"));
        store.UpdateFile();
    }
    // With the brand file gone and the server unreachable, only the brand list cannot be restored.
    // One dialog reports it, and the other settings and lists still load.
    QFile::remove(dir.path(QStringLiteral("ListOfBrands.ini")));
    dialogs.clear();
    auto form = window();
    form->catalogueConnection->setPort(ClosedPort());
    form->catalogueConnection->setConnectTimeout(2);
    form->startUpOnFirstShow();
    EXPECT_EQ(dialogs.shown.size(), 1); // the brand list could not be read
    // Edit4 shows ValueFactor and Edit1 shows FolderForFiles.
    EXPECT_EQ(Control<QLineEdit>(*form, "Edit4")->text(), QStringLiteral("2,5"));
    EXPECT_EQ(Control<QLineEdit>(*form, "Edit1")->text(), QStringLiteral("D:\\kept"));
    EXPECT_EQ(Texts(Control<QListWidget>(*form, "CheckListBox2")),
              QStringList({"Brakes", "Filters", "Wipers"}));
    ASSERT_TRUE(form->saveBeforeClose());
    // Saving after the failed brand load still keeps the restored value.
    EXPECT_EQ(SettingsStore(dir.path(QStringLiteral("Tesmarin.ini")))
                  .ReadString(QStringLiteral("SETTINGDATA"), QStringLiteral("ValueFactor"), QString()),
              QStringLiteral("2,5"));
}

// A server that accepts and never answers: the window keeps handling its events while the start-up
// waits for it, and a close gives the wait up instead of waiting out the time-outs.
TEST_F(MainStartup, AStallingServerLeavesTheWindowAnsweringAndACloseEndsTheWait)
{
    firstRun();
    statuses.clear();
    auto form = window();
    // Gone before the window, so that the connection's thread is not left waiting for it.
    fixtures::TcpProxy proxy(fixtures::MariaDb().host, fixtures::MariaDb().port,
                             fixtures::TcpProxy::Mode::Stall);
    form->catalogueConnection->setPort(proxy.port());
    // Both time-outs are long, so a close well under the 10000 ms checked below shows that the
    // wait was abandoned, not timed out.
    form->catalogueConnection->setConnectTimeout(60);
    form->catalogueConnection->setReadTimeout(60);
    // Counts ticks of a 10 ms timer. About 50 ticks fit in the 500 ms before the close, and at
    // least 10 are required, which shows that the start-up left the event loop running.
    int ticks = 0;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start();
    int ticksBeforeClose = -1;
    QElapsedTimer sinceClose;
    // Tied to the form as context, the close runs 500 ms after the event loop starts.
    QTimer::singleShot(500, form.get(), [&] {
        ticksBeforeClose = ticks;
        sinceClose.start();
        form->close();
    });

    // The test calls no startUpOnFirstShow here; the start-up is expected to follow from showing
    // the window.
    form->show();
    // Waits up to 30000 ms for the close to have run and the window to be hidden.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sinceClose.isValid() && !form->isVisible(); }, 30000))
        << "the window did not close";
    const qint64 closing = sinceClose.elapsed();

    EXPECT_GE(ticksBeforeClose, 10) << "the window thread handled no events while the server was silent";
    EXPECT_LT(closing, 10000) << "the close waited for the connect time-out";
    EXPECT_GE(proxy.accepted(), 1);
    EXPECT_TRUE(statuses.contains(QStringLiteral("No internet connection !")));
    EXPECT_FALSE(statuses.contains(QStringLiteral("Internet connection is OK !")));
    EXPECT_FALSE(form->catalogueConnection->isOpen());
    // Closed at the end of the start-up as any close is: the stored lists and ticks were kept.
    SettingsStore stored(dir.path(QStringLiteral("Tesmarin.ini")));
    EXPECT_EQ(stored.ReadString(QStringLiteral("SETTINGDATA"), QStringLiteral("VerData"), QString()),
              QStringLiteral("12/3"));
    EXPECT_EQ(Ticks(Control<QListWidget>(*form, "CheckListBox1")), QList<bool>({true, false, true}));
}
