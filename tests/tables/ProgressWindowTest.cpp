/*
 * Tests for ProgressWindow: it disables and stays above its main window, starts a run when it is
 * activated, and handles Escape, the bottom button, close requests and errors while the run goes
 * on. Most tests use the fixture below. They fill the three ScriptedRun callbacks, wrap that run
 * in a CatalogueCheckedRun bound to the fixture's connection, and start it with setRun, show and
 * activateWindow. They then wait until the window has ended, meaning it is hidden or shows the
 * Close caption. ScriptedDialogs gives the scripted answers and records the questions shown, and
 * reportError collects the messages for the tests to check.
 */
#include "TablesTestSupport.h"

#include "catalogue/CatalogueConnection.h"
#include "catalogue/CatalogueQuery.h"
#include "catalogue/DatabaseError.h"
#include "platform/Error.h"
#include "platform/ProgressWindow.h"
#include "tables/PartsTableRun.h"
#include "tests/catalogue/CatalogueTestSupport.h"
#include "tests/fixtures/MariaDbServer.h"
#include "tests/fixtures/ScriptedDialogs.h"
#include "tests/fixtures/TcpProxy.h"
#include "tests/fixtures/TempDir.h"
#include "tests/fixtures/TestHttpServer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>

using fixtures::Std;
using tablestest::WaitFor;

namespace {

// Tests compare this ButtonText colour with kGreen and kRed to tell which state the bottom button
// shows.
QColor buttonColor(const QToolButton* button)
{
    return button->palette().color(QPalette::ButtonText);
}

// The checks use exact QColor equality, so any other shade fails them.
const QColor kGreen(0x00, 0x80, 0x00);
const QColor kRed(0xFF, 0x00, 0x00);

// A run whose three steps the test sets.
struct ScriptedRun : WindowRun
{
    std::function<bool()> onStart;
    std::function<void(RunWindow&)> onRun;
    std::function<void()> onFinish;

    // An unset onStart counts as accepting the start, so tests that set only onRun still get a
    // run; unset onRun and onFinish do nothing.
    bool start() override { return onStart ? onStart() : true; }
    void run(RunWindow& window) override
    {
        if (onRun)
            onRun(window);
    }
    void finish() override
    {
        if (onFinish)
            onFinish();
    }
};

} // namespace

// The progress window stands over the main window: showing it disables the main window, and it
// stays usable itself (a child window of a disabled owner would be greyed out with it).
TEST(PreparationTablesWindow, ShownOverTheDisabledMainWindowAndStillUsable)
{
    QWidget mainWindow;
    mainWindow.resize(777, 660);
    mainWindow.show();
    ProgressWindow progressWindow(&mainWindow);
    EXPECT_FALSE(progressWindow.isVisible()) << "created hidden";

    progressWindow.show();
    EXPECT_FALSE(mainWindow.isEnabled());
    EXPECT_TRUE(progressWindow.isEnabled());
    EXPECT_TRUE(progressWindow.bottomButton->isEnabled());
    // The size and the object names are pinned, so a changed layout or renamed widget fails here
    // rather than later.
    EXPECT_EQ(progressWindow.size(), QSize(536, 261));
    EXPECT_EQ(progressWindow.findChild<QToolButton*>(QStringLiteral("SpeedButton1")),
              progressWindow.bottomButton);
    EXPECT_EQ(progressWindow.findChild<QLabel*>(QStringLiteral("Label4")), progressWindow.progressLabel);

    // Hiding must give control back: the main window is enabled again only once the progress
    // window is gone.
    progressWindow.hide();
    EXPECT_TRUE(mainWindow.isEnabled());
}

// A frameless window has no taskbar entry: lost behind the greyed main window, it could not be
// found again. It stays on top of its main window (its transient parent), and whatever brings the
// main window forward brings it forward again; once hidden it leaves the main window alone.
TEST(PreparationTablesWindow, StaysAboveItsMainWindowAndComesForwardWhenTheMainWindowIsClicked)
{
    QWidget mainWindow;
    mainWindow.resize(777, 660);
    mainWindow.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&mainWindow));
    ProgressWindow progressWindow(&mainWindow);
    progressWindow.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&progressWindow));
    ASSERT_NE(progressWindow.windowHandle(), nullptr);
    EXPECT_EQ(progressWindow.windowHandle()->transientParent(), mainWindow.windowHandle());

    // Each case activates the main window first, then acts, and expects the progress window to
    // become active again within 2000 ms.
    const auto bringsForward = [&](const char* what, const std::function<void()>& act) {
        mainWindow.activateWindow();
        act();
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &progressWindow; }, 2000))
            << what;
    };
    // The empty action checks that activating the main window is enough to bring the progress
    // window forward.
    bringsForward("the main window activated (its title bar clicked)", [] {});
    bringsForward("a click on the greyed main window", [&] {
        // The click lands inside the 777 by 660 main window, on its greyed area.
        QTest::mouseClick(mainWindow.windowHandle(), Qt::LeftButton, {}, QPoint(300, 300));
    });

    progressWindow.hide();
    mainWindow.activateWindow();
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &mainWindow; }, 2000));
    // The short wait gives a late reactivation time to happen, so a progress window that came back
    // after the first check would still be caught.
    QTest::qWait(50);
    EXPECT_EQ(QApplication::activeWindow(), &mainWindow) << "a hidden window stays hidden";
    EXPECT_FALSE(progressWindow.isVisible());
}

class ProgressWindowTest : public ::testing::Test
{
protected:
    // An empty database: the window only needs a connection that opens.
    static const cataloguetest::TestCatalogue& catalogue()
    {
        // A function-local static: the database and account are created once, on first use, and
        // every test of the fixture shares them.
        static const cataloguetest::TestCatalogue c = [] {
            cataloguetest::TestCatalogue empty;
            empty.database = fixtures::CreateDatabase(QStringLiteral("progress"));
            empty.account = fixtures::CreateAccount(empty.database);
            return empty;
        }();
        return c;
    }

    void SetUp() override
    {
        mainWindow.resize(777, 660);
        mainWindow.show();
        // The connection opens before the window exists, so each run's catalogue check starts from
        // an open connection unless a test closes it.
        cataloguetest::PointAt(connection, catalogue());
        connection.Open();
        progressWindow = std::make_unique<ProgressWindow>(&mainWindow);
        // Records each message and whether the Close caption was already showing at that moment,
        // so tests can check that errors are reported only after the close panel appears.
        progressWindow->reportError = [this](const std::exception& error) {
            reported << ErrorMessage(error);
            closeShownWhenReported = progressWindow->bottomButton->isVisible() &&
                                     progressWindow->bottomButton->text() == ProgressWindow::kCloseCaption;
        };
    }

    // As a start button does it, the run behind the catalogue check as the main window's runs are;
    // the run starts with the activation.
    void start(ProgressWindow::Mode mode)
    {
        // The run handed over is always the catalogue-checked wrapper around scripted, so every
        // start through this helper first goes through the connection check.
        progressWindow->setRun(mode, &checked);
        progressWindow->show();
        progressWindow->activateWindow();
    }
    // Ended covers both ways a run can finish: the window hidden (declined start, no connection)
    // or the bottom button showing the Close caption and waiting for the user.
    bool ended() const
    {
        return !progressWindow->isVisible() ||
               (progressWindow->bottomButton->isVisible() &&
                progressWindow->bottomButton->text() == ProgressWindow::kCloseCaption);
    }
    void startAndWait(ProgressWindow::Mode mode)
    {
        start(mode);
        // Only onRun callbacks that count increase runs, so ended() also ends this wait; a failure
        // here is reported apart from a run that never ends.
        ASSERT_TRUE(WaitFor([this] { return runs > 0 || ended(); })) << "no run started";
        ASSERT_TRUE(WaitFor([this] { return ended(); })) << "the run did not end";
    }

    QWidget mainWindow;
    CatalogueConnection connection;
    // Tests fill answers with the replies to give and read shown for the questions asked, in
    // order.
    fixtures::ScriptedDialogs dialogs;
    // Declared after mainWindow, so it is destroyed first; mainWindow, its parent, would otherwise
    // delete it under the unique_ptr.
    std::unique_ptr<ProgressWindow> progressWindow;
    ScriptedRun scripted;
    // Members are built in declaration order, so connection and scripted already exist when this
    // wrapper is built from them.
    CatalogueCheckedRun checked{&connection, scripted};
    int runs = 0;
    QStringList reported;
    bool closeShownWhenReported = false;
};

TEST_F(ProgressWindowTest, PartsTableRunExecutesInTheActivationAndEndsWithClosePanel)
{
    bool buttonHidden = false, mainDisabled = false, running = false;
    scripted.onRun = [&](RunWindow& window) {
        ++runs;
        // These states are taken inside the run because they change once it ends.
        buttonHidden = !progressWindow->bottomButton->isVisible();
        mainDisabled = !mainWindow.isEnabled();
        running = progressWindow->isRunning() && progressWindow->runMark();
        window.setLabel(RunLabel::Total, QStringLiteral("TOTAL PROCESSING BRANDS :: 2"));
        window.setLabel(RunLabel::ActiveItem, QStringLiteral("ACTIVE BRAND :: BOSCH"));
        window.setLabel(RunLabel::Count, QStringLiteral("COUNT ROWS FOR ACTIVE BRAND :: 7"));
        window.setLabel(RunLabel::Progress, QStringLiteral("PROGRESS FOR ACTIVE BRAND :: 7"));
        window.setLabel(RunLabel::Status, QStringLiteral("Saving data ..."));
    };
    startAndWait(ProgressWindow::PartsTableMode);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(buttonHidden) << "Escape is the only way to stop a parts table run";
    EXPECT_TRUE(mainDisabled);
    EXPECT_TRUE(running);
    EXPECT_EQ(progressWindow->totalLabel->text(), QStringLiteral("TOTAL PROCESSING BRANDS :: 2"));
    EXPECT_EQ(progressWindow->activeItemLabel->text(), QStringLiteral("ACTIVE BRAND :: BOSCH"));
    EXPECT_EQ(progressWindow->countLabel->text(), QStringLiteral("COUNT ROWS FOR ACTIVE BRAND :: 7"));
    EXPECT_EQ(progressWindow->progressLabel->text(), QStringLiteral("PROGRESS FOR ACTIVE BRAND :: 7"));
    EXPECT_EQ(progressWindow->statusLabel->text(), QStringLiteral("Saving data ..."));
    // Green is the colour after the run, when the button offers to close.
    EXPECT_EQ(buttonColor(progressWindow->bottomButton), kGreen);
    EXPECT_TRUE(reported.isEmpty());
    // Finished: the window waits for the user, the main window stays disabled.
    EXPECT_TRUE(progressWindow->isVisible());
    EXPECT_FALSE(mainWindow.isEnabled());
    EXPECT_FALSE(progressWindow->isRunning());

    // Closing the panel hides the window, enables the main window and clears the mode and the run
    // mark.
    QTest::mouseClick(progressWindow->bottomButton, Qt::LeftButton);
    EXPECT_FALSE(progressWindow->isVisible());
    EXPECT_TRUE(mainWindow.isEnabled());
    EXPECT_FALSE(progressWindow->bottomButton->isVisible());
    EXPECT_EQ(progressWindow->mode(), ProgressWindow::NoMode);
    EXPECT_FALSE(progressWindow->runMark());
    EXPECT_EQ(progressWindow->activeItemLabel->text(), QStringLiteral("ACTIVE BRAND :: BOSCH"))
        << "labels keep their captions";
}

TEST_F(ProgressWindowTest, EscapeAsksAndStoresTheAnswerTheRunThenReads)
{
    // Each Escape asks once and the last answer is the one stored, so Yes followed by No leaves no
    // stop for the run to see.
    const struct
    {
        const char* name;
        QList<bool> answers;
        bool stop;
    } cases[] = {{"Yes", {true}, true},
                 {"No", {false}, false},
                 {"Yes, then No before the run looks", {true, false}, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.clear();
        dialogs.answers = c.answers;
        bool stopSeen = false;
        scripted.onRun = [&](RunWindow& window) {
            // One Escape per scripted answer, so every answer is used.
            for (int i = 0; i < c.answers.size(); ++i)
                QTest::keyClick(progressWindow.get(), Qt::Key_Escape);
            QTest::keyClick(progressWindow.get(), Qt::Key_A); // other keys do nothing
            // The stop flag is read only after pending events are handled, at the point where a
            // real run would check for it.
            window.processPendingEvents();
            stopSeen = window.stopRequested();
        };
        // Reset for each case, since startAndWait waits on runs.
        runs = 0;
        startAndWait(ProgressWindow::PartsTableMode);
        EXPECT_EQ(stopSeen, c.stop);
        EXPECT_EQ(dialogs.shown, QStringList(c.answers.size(), QStringLiteral("Stop export ?")));
        // Closes the panel so that the next case starts from a closed window.
        progressWindow->bottomButtonClicked();
    }
}

TEST_F(ProgressWindowTest, StopAnsweredAfterTheRunIsStoredAndClearedByTheNextRun)
{
    scripted.onRun = [](RunWindow&) {};
    startAndWait(ProgressWindow::PartsTableMode);
    dialogs.answers = {true};
    // Escape after the run has ended still asks, and the answer is kept until the panel is closed.
    QTest::keyClick(progressWindow.get(), Qt::Key_Escape);
    EXPECT_TRUE(progressWindow->stopRequested());
    progressWindow->bottomButtonClicked();
    EXPECT_FALSE(progressWindow->stopRequested()) << "closing clears it";

    dialogs.answers = {true};
    // A new run is set and an Escape character is typed before it starts; the test expects the run
    // to start with no stop requested.
    progressWindow->setRun(ProgressWindow::PartsTableMode, &scripted);
    progressWindow->keyTyped(QChar(27));
    bool stopAtStart = true;
    scripted.onRun = [&](RunWindow& window) { stopAtStart = window.stopRequested(); };
    startAndWait(ProgressWindow::PartsTableMode);
    EXPECT_FALSE(stopAtStart);
}

// An Escape typed while the window thread was held up by the run reaches the window only after the
// run ended: it must not ask to stop a run that is over.
TEST_F(ProgressWindowTest, AnEscapeQueuedDuringTheRunDoesNotAskOnceTheRunHasEnded)
{
    dialogs.answers = {true};
    scripted.onRun = [&](RunWindow&) {
        // postEvent only queues the key press; the window gets it when the event loop runs again,
        // after onRun has returned.
        QCoreApplication::postEvent(progressWindow.get(),
                                    new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    };
    startAndWait(ProgressWindow::PartsTableMode);
    // Gives the queued Escape time to be delivered before the checks.
    QTest::qWait(50);
    EXPECT_EQ(dialogs.shown, QStringList());
    EXPECT_FALSE(progressWindow->stopRequested());
    EXPECT_TRUE(reported.isEmpty());

    // Escape typed after the end still asks, as it always has.
    QTest::keyClick(progressWindow.get(), Qt::Key_Escape);
    EXPECT_EQ(dialogs.shown, QStringList{"Stop export ?"});
}

// A catalogue that accepts and never answers: while the parts table run waits for a brand's rows
// the window thread keeps handling its events, and Escape answered Yes ends the run as a stop.
TEST_F(ProgressWindowTest, AStallingCatalogueLeavesThePartsTableRunAnsweringEscape)
{
    // The run's output folder; the test expects it to stay empty after the stop.
    fixtures::TempDir dir;
    // Gone before the connection, so that the connection's thread is not left waiting for it.
    fixtures::TcpProxy proxy(fixtures::MariaDb().host, fixtures::MariaDb().port);
    // Reopens the connection through the proxy with a long read timeout, so the Escape ends the
    // run and not the timeout.
    connection.Close();
    connection.setPort(proxy.port());
    connection.setReadTimeout(60);
    connection.Open();
    PartsTableRun partsTables(&connection, [&] {
        PartsTableSettings settings;
        settings.folder = dir.path(QString());
        // One brand is enough to make the run wait on the catalogue for its rows.
        settings.brands = {{QStringLiteral("ARVELTA"), 9}};
        return settings;
    });
    // The stall is switched on after the connection opened, so the run meets silence only while it
    // waits for data.
    proxy.setMode(fixtures::TcpProxy::Mode::Stall);

    // A 10 ms timer counts ticks of the event loop; ticks that keep rising show that the window
    // thread kept handling events during the wait.
    int ticks = 0;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start();
    int ticksBeforeEscape = -1;
    QElapsedTimer sinceAnswer;
    dialogs.answers = {true};
    // Half a second into the run, Escape is typed and answered Yes; sinceAnswer measures from
    // there to the end of the run.
    QTimer::singleShot(500, progressWindow.get(), [&] {
        ticksBeforeEscape = ticks;
        QTest::keyClick(progressWindow.get(), Qt::Key_Escape);
        sinceAnswer.start();
    });
    progressWindow->setRun(ProgressWindow::PartsTableMode, &partsTables);
    progressWindow->show();
    progressWindow->activateWindow();
    ASSERT_TRUE(WaitFor([this] { return ended(); }, 30000)) << "the run did not end";
    const qint64 ending = sinceAnswer.elapsed();

    // At 10 ms a tick, half a second should give about 50 ticks; 10 is the least the test accepts.
    EXPECT_GE(ticksBeforeEscape, 10) << "the window thread handled no events while the catalogue was silent";
    EXPECT_EQ(progressWindow->statusLabel->text(), QStringLiteral("Loading data about brand ..."));
    EXPECT_EQ(dialogs.shown, QStringList{"Stop export ?"});
    EXPECT_EQ(reported, QStringList{"StopExportData"});
    // The run must end within a second of the answer instead of waiting on the catalogue.
    EXPECT_LT(ending, 1000) << "the run waited for the catalogue after the stop";
    // The stop leaves the connection closed, which is why Reconnect is needed below.
    EXPECT_FALSE(connection.isOpen());
    EXPECT_TRUE(QDir(dir.path(QString())).entryList(QDir::Files).isEmpty());

    // The server back, the next run connects afresh.
    proxy.setMode(fixtures::TcpProxy::Mode::Pass);
    EXPECT_TRUE(connection.Reconnect());
    EXPECT_NO_THROW(connection.query().run({QStringLiteral("SELECT 1")}));
}

TEST_F(ProgressWindowTest, ActivationDuringOrAfterARunStartsNothing)
{
    scripted.onRun = [&](RunWindow& window) {
        ++runs;
        // Asking for a run, and activating again, while a run is going on must not start a second
        // run, nor must asking after it ends.
        progressWindow->runOnActivation();
        mainWindow.activateWindow();
        progressWindow->activateWindow();
        window.processPendingEvents();
    };
    startAndWait(ProgressWindow::PartsTableMode);
    progressWindow->runOnActivation();
    QTest::qWait(50);
    // Exactly one run: the one started by the first activation.
    EXPECT_EQ(runs, 1);
}

TEST_F(ProgressWindowTest, NoConnectionSaysSoAndClosesWithoutARun)
{
    CatalogueConnection unreachable;
    unreachable.setHost(QStringLiteral("127.0.0.1"));
    {
        // The server is destroyed at the end of this block, so the port is very likely unused and
        // a connect to it fails.
        fixtures::TestHttpServer probe; // a port that was free a moment ago
        unreachable.setPort(probe.port());
    }
    // A short connect timeout keeps the failing check quick.
    unreachable.setConnectTimeout(2);
    QStringList status;
    QObject::connect(&unreachable, &CatalogueConnection::statusText, [&](const QString& t) { status << t; });
    CatalogueCheckedRun checkedAgainstUnreachable(&unreachable, scripted);
    scripted.onRun = [&](RunWindow&) { ++runs; };
    progressWindow->setRun(ProgressWindow::PartsTableMode, &checkedAgainstUnreachable);
    progressWindow->show();
    progressWindow->activateWindow();
    ASSERT_TRUE(WaitFor([this] { return ended(); }));
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(dialogs.shown, QStringList{"No connection to the server !"});
    EXPECT_FALSE(progressWindow->isVisible());
    EXPECT_TRUE(mainWindow.isEnabled());
    EXPECT_EQ(progressWindow->mode(), ProgressWindow::NoMode);
    // The status text comes from the unreachable connection, which the check tries to reconnect.
    EXPECT_EQ(status, QStringList{"No internet connection !"}) << "re-connected as the button does";
    EXPECT_TRUE(reported.isEmpty());
}

TEST_F(ProgressWindowTest, ClosedConnectionIsReconnectedBeforeTheRun)
{
    // A closed connection must be opened by the catalogue check before onRun is called.
    connection.Close();
    bool openInRun = false;
    scripted.onRun = [&](RunWindow&) {
        ++runs;
        openInRun = connection.isOpen();
    };
    startAndWait(ProgressWindow::PartsTableMode);
    EXPECT_TRUE(openInRun);
}

TEST_F(ProgressWindowTest, ErrorThatEndsARunIsReportedAfterClosePanelIsShown)
{
    const struct
    {
        const char* name;
        std::function<void()> fail;
        QString message;
    } cases[] = {{"stop", [] { throw StopExportData(); }, "StopExportData"},
                 {"query", [] { throw DatabaseError(QStringLiteral("Lost connection")); }, "Lost connection"},
                 {"anything", [] { throw 42; }, "Unknown error"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reported.clear();
        closeShownWhenReported = false;
        scripted.onRun = [&](RunWindow&) { c.fail(); };
        startAndWait(ProgressWindow::PartsTableMode);
        EXPECT_EQ(reported, QStringList{c.message});
        // Each error is reported only once the Close caption is showing, and the window stays open
        // with the main window disabled.
        EXPECT_TRUE(closeShownWhenReported);
        EXPECT_TRUE(progressWindow->isVisible());
        EXPECT_FALSE(mainWindow.isEnabled());
        progressWindow->bottomButtonClicked();
        EXPECT_TRUE(mainWindow.isEnabled());
    }
}

TEST_F(ProgressWindowTest, PriceExportModeCallsStartRunAndFinishWithTheStopButtonBetween)
{
    for (const bool failing : {false, true}) {
        SCOPED_TRACE(failing ? "run failing" : "run ending");
        QStringList calls;
        reported.clear();
        scripted.onStart = [&] {
            calls << QStringLiteral("start");
            // During start the bottom button is still hidden; it turns into the red stop button
            // only for the run.
            EXPECT_FALSE(progressWindow->bottomButton->isVisible());
            return true;
        };
        scripted.onRun = [&](RunWindow& window) {
            ++runs;
            calls << QStringLiteral("run");
            EXPECT_EQ(progressWindow->bottomButton->text(), QStringLiteral("Stop export"));
            EXPECT_TRUE(progressWindow->bottomButton->isVisible());
            EXPECT_EQ(buttonColor(progressWindow->bottomButton), kRed);
            EXPECT_FALSE(window.stopRequested());
            if (failing)
                throw StopExportData();
        };
        scripted.onFinish = [&] {
            calls << QStringLiteral("finish");
            // finish is called after the caption has already changed to Close panel, whether or
            // not the run threw.
            EXPECT_EQ(progressWindow->bottomButton->text(), QStringLiteral("Close panel"));
        };
        startAndWait(ProgressWindow::PriceExportMode);
        EXPECT_EQ(calls, QStringList({"start", "run", "finish"}));
        EXPECT_EQ(buttonColor(progressWindow->bottomButton), kGreen);
        EXPECT_EQ(reported, failing ? QStringList{"StopExportData"} : QStringList());
        // After the run the progress window is still the active window.
        EXPECT_TRUE(progressWindow->isActiveWindow());
        progressWindow->bottomButtonClicked();
    }
}

TEST_F(ProgressWindowTest, AStartThatFailsIsReportedAndFinishedWithoutTheWork)
{
    bool finished = false;
    // A start that throws skips the run but still calls finish, and the error is reported after
    // the close panel appears.
    scripted.onStart = []() -> bool { throw AppError(QStringLiteral("No worker slots")); };
    scripted.onRun = [&](RunWindow&) { ++runs; };
    scripted.onFinish = [&] { finished = true; };
    startAndWait(ProgressWindow::PriceExportMode);
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(finished);
    EXPECT_EQ(reported, QStringList{"No worker slots"});
    EXPECT_TRUE(closeShownWhenReported);
}

TEST_F(ProgressWindowTest, AStartThatDeclinesClosesTheWindowWithoutARunOrFinish)
{
    bool finished = false;
    // Declining the start hides the window with no run, no finish and no report, and the mode is
    // cleared.
    scripted.onStart = [] { return false; };
    scripted.onRun = [&](RunWindow&) { ++runs; };
    scripted.onFinish = [&] { finished = true; };
    start(ProgressWindow::PartsTableMode);
    ASSERT_TRUE(WaitFor([this] { return !progressWindow->isVisible(); }));
    EXPECT_EQ(runs, 0);
    EXPECT_FALSE(finished);
    EXPECT_EQ(progressWindow->mode(), ProgressWindow::NoMode);
    EXPECT_TRUE(reported.isEmpty());
}

TEST_F(ProgressWindowTest, WorkersThatFailToStopAreReportedOnceTheWindowHasEnded)
{
    scripted.onRun = [&](RunWindow&) { ++runs; };
    // An error thrown by finish is reported like a run error, after the Close caption is showing.
    scripted.onFinish = [] { throw AppError(QStringLiteral("Cannot stop the workers")); };
    startAndWait(ProgressWindow::PriceExportMode);
    EXPECT_EQ(reported, QStringList{"Cannot stop the workers"});
    EXPECT_TRUE(closeShownWhenReported);
}

TEST_F(ProgressWindowTest, BottomButtonActsByItsCaption)
{
    progressWindow->show();
    dialogs.answers = {true};
    // Captions are matched exactly: Close panel with a suffix neither closes the window nor asks
    // to stop.
    progressWindow->bottomButton->setText(QStringLiteral("Close panel ..."));
    progressWindow->bottomButtonClicked();
    EXPECT_TRUE(progressWindow->isVisible());
    EXPECT_TRUE(dialogs.shown.isEmpty());

    // The stop caption asks first, and a Yes answer sets the stop request.
    progressWindow->bottomButton->setText(QStringLiteral("Stop export"));
    progressWindow->bottomButtonClicked();
    EXPECT_EQ(dialogs.shown, QStringList{"Stop export ?"});
    EXPECT_TRUE(progressWindow->stopRequested());

    progressWindow->bottomButton->setText(QStringLiteral("Close panel"));
    progressWindow->bottomButtonClicked();
    EXPECT_FALSE(progressWindow->isVisible());
}

TEST_F(ProgressWindowTest, CloseDuringARunIsRefused)
{
    bool visibleAfterClose = false;
    scripted.onRun = [&](RunWindow&) {
        ++runs;
        // close() inside a run is refused, so the window stays visible and the main window stays
        // disabled.
        progressWindow->close();
        visibleAfterClose = progressWindow->isVisible();
        EXPECT_FALSE(mainWindow.isEnabled());
    };
    startAndWait(ProgressWindow::PartsTableMode);
    EXPECT_TRUE(visibleAfterClose);
}

TEST_F(ProgressWindowTest, WithoutAModeTheActivationDoesNothing)
{
    // With no mode set, activation starts nothing: it does not reopen the closed connection, does
    // not call the run and does not show the button.
    connection.Close();
    scripted.onRun = [&](RunWindow&) { ++runs; };
    progressWindow->show();
    progressWindow->activateWindow();
    QTest::qWait(50);
    EXPECT_EQ(runs, 0);
    EXPECT_FALSE(connection.isOpen());
    EXPECT_FALSE(progressWindow->bottomButton->isVisible());
}
