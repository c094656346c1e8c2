/*
 * Tests the progress window TForm2 in two ways: how it sits over its main window, and how it
 * drives a run handed to it with setRun. Showing it disables the main window while it stays
 * usable, and as the main window's transient child it comes forward whenever the main window is
 * activated. Activating the window starts the run once, through CatalogueCheckedRun, which checks
 * or reopens the catalogue connection before ScriptedRun's start, run and finish hooks. The
 * RunWindow labels map to Label6, Label7, Label3, Label4 and Label2. Escape or the Stop export
 * button ask through ScriptedDialogs and store a stop request. Errors go to reportError only once
 * the Close panel caption is showing, and clicking it hides the window and re-enables the main
 * window.
 */
#include "TablesTestSupport.h"

#include "catalogue/CatalogueConnection.h"
#include "catalogue/DatabaseError.h"
#include "platform/Error.h"
#include "tables/PartsTableRun.h"
#include "tables/PreparationTables.h"
#include "tests/catalogue/CatalogueTestSupport.h"
#include "tests/fixtures/MariaDbServer.h"
#include "tests/fixtures/ScriptedDialogs.h"
#include "tests/fixtures/TestHttpServer.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>

using fixtures::Std;
using tablestest::WaitFor;

namespace {

QColor buttonColor(const QToolButton* button)
{
    // The tests judge the button's state by its text colour, compared with kGreen and kRed.
    return button->palette().color(QPalette::ButtonText);
}

const QColor kGreen(0x00, 0x80, 0x00);
const QColor kRed(0xFF, 0x00, 0x00);

// A run whose three steps the test sets.
struct ScriptedRun : WindowRun
{
    std::function<bool()> onStart;
    std::function<void(RunWindow&)> onRun;
    std::function<void()> onFinish;

    // A start without a hook returns true, so the run goes ahead. A run or finish without a hook
    // does nothing.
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
    // It is created with the main window as parent but stays hidden until show().
    TForm2 form2(&mainWindow);
    EXPECT_FALSE(form2.isVisible()) << "created hidden";

    form2.show();
    EXPECT_FALSE(mainWindow.isEnabled());
    EXPECT_TRUE(form2.isEnabled());
    EXPECT_TRUE(form2.SpeedButton1->isEnabled());
    // The window has a fixed size, and its child object names are kept so findChild lookups by
    // name still work.
    EXPECT_EQ(form2.size(), QSize(536, 261));
    EXPECT_EQ(form2.findChild<QToolButton*>(QStringLiteral("SpeedButton1")), form2.SpeedButton1);
    EXPECT_EQ(form2.findChild<QLabel*>(QStringLiteral("Label4")), form2.Label4);

    form2.hide();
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
    // Both windows must be exposed before their window handles and activation can be checked.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&mainWindow));
    TForm2 form2(&mainWindow);
    form2.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form2));
    ASSERT_NE(form2.windowHandle(), nullptr);
    EXPECT_EQ(form2.windowHandle()->transientParent(), mainWindow.windowHandle());

    // Activates the main window, performs the action, then expects the progress window to become
    // the active window within 2 seconds.
    const auto bringsForward = [&](const char* what, const std::function<void()>& act) {
        mainWindow.activateWindow();
        act();
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &form2; }, 2000)) << what;
    };
    // An empty action: activating the main window alone must bring the progress window forward.
    bringsForward("the main window activated (its title bar clicked)", [] {});
    bringsForward("a click on the greyed main window", [&] {
        // (300, 300) lies inside the 777 by 660 main window.
        QTest::mouseClick(mainWindow.windowHandle(), Qt::LeftButton, {}, QPoint(300, 300));
    });

    form2.hide();
    mainWindow.activateWindow();
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &mainWindow; }, 2000));
    // The short wait gives any late re-activation time to happen before the final check.
    QTest::qWait(50);
    EXPECT_EQ(QApplication::activeWindow(), &mainWindow) << "a hidden window stays hidden";
    EXPECT_FALSE(form2.isVisible());
}

class ProgressWindow : public ::testing::Test
{
protected:
    // An empty database: the window only needs a connection that opens.
    static const cataloguetest::TestCatalogue& catalogue()
    {
        // Created once and shared by all fixture tests. No tables are made, because only an open
        // connection is needed.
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
        cataloguetest::PointAt(connection, catalogue());
        connection.Open();
        form2 = std::make_unique<TForm2>(&mainWindow);
        // Records each message, and whether the bottom button already showed the close caption at
        // that moment. Tests use this to prove errors are reported after the run has ended.
        form2->reportError = [this](const std::exception& error) {
            reported << ErrorMessage(error);
            closeShownWhenReported =
                form2->SpeedButton1->isVisible() && form2->SpeedButton1->text() == TForm2::kCloseCaption;
        };
    }

    // As a start button does it, the run behind the catalogue check as the main window's runs are;
    // the run starts with the activation.
    void start(TForm2::Mode mode)
    {
        // The window runs the checked wrapper, not the scripted run directly. The activation after
        // show() is what starts it.
        form2->setRun(mode, &checked);
        form2->show();
        form2->activateWindow();
    }
    bool ended() const
    {
        // The run has ended when the window has hidden itself (declined start or no connection) or
        // when it shows Close panel.
        return !form2->isVisible() ||
               (form2->SpeedButton1->isVisible() && form2->SpeedButton1->text() == TForm2::kCloseCaption);
    }
    void startAndWait(TForm2::Mode mode)
    {
        start(mode);
        // The first wait catches a run that never starts. Runs without a counting hook rely on
        // ended() alone.
        ASSERT_TRUE(WaitFor([this] { return runs > 0 || ended(); })) << "no run started";
        ASSERT_TRUE(WaitFor([this] { return ended(); })) << "the run did not end";
    }

    QWidget mainWindow;
    CatalogueConnection connection;
    fixtures::ScriptedDialogs dialogs;
    std::unique_ptr<TForm2> form2;
    ScriptedRun scripted;
    // Declared after connection and scripted, so both exist when checked is built with their
    // addresses.
    CatalogueCheckedRun checked{&connection, scripted};
    int runs = 0;
    QStringList reported;
    bool closeShownWhenReported = false;
};

TEST_F(ProgressWindow, PartsTableRunExecutesInTheActivationAndEndsWithClosePanel)
{
    bool buttonHidden = false, mainDisabled = false, running = false;
    scripted.onRun = [&](RunWindow& window) {
        ++runs;
        buttonHidden = !form2->SpeedButton1->isVisible();
        mainDisabled = !mainWindow.isEnabled();
        // Both the running state and the run mark must be set while the run executes.
        running = form2->isRunning() && form2->runMark();
        window.setLabel(RunLabel::Total, QStringLiteral("TOTAL PROCESSING BRANDS :: 2"));
        window.setLabel(RunLabel::ActiveItem, QStringLiteral("ACTIVE BRAND :: BOSCH"));
        window.setLabel(RunLabel::Count, QStringLiteral("COUNT ROWS FOR ACTIVE BRAND :: 7"));
        window.setLabel(RunLabel::Progress, QStringLiteral("PROGRESS FOR ACTIVE BRAND :: 7"));
        window.setLabel(RunLabel::Status, QStringLiteral("Saving data ..."));
    };
    startAndWait(TForm2::PartsTableMode);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(buttonHidden) << "Escape is the only way to stop a parts table run";
    EXPECT_TRUE(mainDisabled);
    EXPECT_TRUE(running);
    EXPECT_EQ(form2->Label6->text(), QStringLiteral("TOTAL PROCESSING BRANDS :: 2"));
    EXPECT_EQ(form2->Label7->text(), QStringLiteral("ACTIVE BRAND :: BOSCH"));
    EXPECT_EQ(form2->Label3->text(), QStringLiteral("COUNT ROWS FOR ACTIVE BRAND :: 7"));
    EXPECT_EQ(form2->Label4->text(), QStringLiteral("PROGRESS FOR ACTIVE BRAND :: 7"));
    EXPECT_EQ(form2->Label2->text(), QStringLiteral("Saving data ..."));
    // Green marks a finished run, and the main window stays disabled until the user closes the
    // panel.
    EXPECT_EQ(buttonColor(form2->SpeedButton1), kGreen);
    EXPECT_TRUE(reported.isEmpty());
    // Finished: the window waits for the user, the main window stays disabled.
    EXPECT_TRUE(form2->isVisible());
    EXPECT_FALSE(mainWindow.isEnabled());
    EXPECT_FALSE(form2->isRunning());

    // Closing resets the mode and the run mark and hides the button again, but keeps the label
    // texts.
    QTest::mouseClick(form2->SpeedButton1, Qt::LeftButton);
    EXPECT_FALSE(form2->isVisible());
    EXPECT_TRUE(mainWindow.isEnabled());
    EXPECT_FALSE(form2->SpeedButton1->isVisible());
    EXPECT_EQ(form2->mode(), TForm2::NoMode);
    EXPECT_FALSE(form2->runMark());
    EXPECT_EQ(form2->Label7->text(), QStringLiteral("ACTIVE BRAND :: BOSCH")) << "labels keep their captions";
}

TEST_F(ProgressWindow, EscapeAsksAndStoresTheAnswerTheRunThenReads)
{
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
            for (int i = 0; i < c.answers.size(); ++i)
                QTest::keyClick(form2.get(), Qt::Key_Escape);
            // If Key_A opened a dialog, dialogs.shown would hold one more entry than there are
            // answers.
            QTest::keyClick(form2.get(), Qt::Key_A); // other keys do nothing
            // The key presses are handled before the stop flag is read.
            window.processPendingEvents();
            stopSeen = window.stopRequested();
        };
        runs = 0;
        startAndWait(TForm2::PartsTableMode);
        EXPECT_EQ(stopSeen, c.stop);
        EXPECT_EQ(dialogs.shown, QStringList(c.answers.size(), QStringLiteral("Stop export ?")));
        // Closes the panel so the next case can start again. runs is reset just before.
        form2->SpeedButton1Click();
    }
}

TEST_F(ProgressWindow, StopAnsweredAfterTheRunIsStoredAndClearedByTheNextRun)
{
    scripted.onRun = [](RunWindow&) {};
    startAndWait(TForm2::PartsTableMode);
    dialogs.answers = {true};
    // A Yes given after the run has ended is still stored, until the panel is closed.
    QTest::keyClick(form2.get(), Qt::Key_Escape);
    EXPECT_TRUE(form2->stopRequested());
    form2->SpeedButton1Click();
    EXPECT_FALSE(form2->stopRequested()) << "closing clears it";

    dialogs.answers = {true};
    form2->setRun(TForm2::PartsTableMode, &scripted);
    // Escape pressed before activation, with Yes ready: the next run must still start without a
    // stop request.
    form2->FormKeyPress(QChar(27));
    bool stopAtStart = true;
    scripted.onRun = [&](RunWindow& window) { stopAtStart = window.stopRequested(); };
    startAndWait(TForm2::PartsTableMode);
    EXPECT_FALSE(stopAtStart);
}

TEST_F(ProgressWindow, ActivationDuringOrAfterARunStartsNothing)
{
    scripted.onRun = [&](RunWindow& window) {
        ++runs;
        // Neither a direct FormActivate nor a real re-activation during the run starts a second
        // run, and neither does one after it ends.
        form2->FormActivate();
        mainWindow.activateWindow();
        form2->activateWindow();
        window.processPendingEvents();
    };
    startAndWait(TForm2::PartsTableMode);
    form2->FormActivate();
    QTest::qWait(50);
    EXPECT_EQ(runs, 1);
}

TEST_F(ProgressWindow, NoConnectionSaysSoAndClosesWithoutARun)
{
    CatalogueConnection unreachable;
    unreachable.setHost(QStringLiteral("127.0.0.1"));
    {
        // The server's port is free again once the block closes it, so the connection attempt
        // should fail within the two-second timeout.
        fixtures::TestHttpServer probe; // a port that was free a moment ago
        unreachable.setPort(probe.port());
    }
    unreachable.setConnectTimeout(2);
    QStringList status;
    QObject::connect(&unreachable, &CatalogueConnection::statusText, [&](const QString& t) { status << t; });
    CatalogueCheckedRun checkedAgainstUnreachable(&unreachable, scripted);
    scripted.onRun = [&](RunWindow&) { ++runs; };
    form2->setRun(TForm2::PartsTableMode, &checkedAgainstUnreachable);
    form2->show();
    form2->activateWindow();
    // Without a connection the window hides itself, so ended() becomes true without any run.
    ASSERT_TRUE(WaitFor([this] { return ended(); }));
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(dialogs.shown, QStringList{"No connection to the server !"});
    EXPECT_FALSE(form2->isVisible());
    EXPECT_TRUE(mainWindow.isEnabled());
    EXPECT_EQ(form2->mode(), TForm2::NoMode);
    EXPECT_EQ(status, QStringList{"No internet connection !"}) << "re-connected as the button does";
    EXPECT_TRUE(reported.isEmpty());
}

TEST_F(ProgressWindow, ClosedConnectionIsReconnectedBeforeTheRun)
{
    // CatalogueCheckedRun must reopen the closed connection before the scripted run sees it.
    connection.Close();
    bool openInRun = false;
    scripted.onRun = [&](RunWindow&) {
        ++runs;
        openInRun = connection.isOpen();
    };
    startAndWait(TForm2::PartsTableMode);
    EXPECT_TRUE(openInRun);
}

TEST_F(ProgressWindow, ErrorThatEndsARunIsReportedAfterClosePanelIsShown)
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
        startAndWait(TForm2::PartsTableMode);
        EXPECT_EQ(reported, QStringList{c.message});
        EXPECT_TRUE(closeShownWhenReported);
        EXPECT_TRUE(form2->isVisible());
        EXPECT_FALSE(mainWindow.isEnabled());
        form2->SpeedButton1Click();
        EXPECT_TRUE(mainWindow.isEnabled());
    }
}

TEST_F(ProgressWindow, PriceExportModeCallsStartRunAndFinishWithTheStopButtonBetween)
{
    for (const bool failing : {false, true}) {
        SCOPED_TRACE(failing ? "run failing" : "run ending");
        QStringList calls;
        reported.clear();
        // start runs before the bottom button is shown. During run the button reads Stop export in
        // red. finish already sees Close panel, even when run throws.
        scripted.onStart = [&] {
            calls << QStringLiteral("start");
            EXPECT_FALSE(form2->SpeedButton1->isVisible());
            return true;
        };
        scripted.onRun = [&](RunWindow& window) {
            ++runs;
            calls << QStringLiteral("run");
            EXPECT_EQ(form2->SpeedButton1->text(), QStringLiteral("Stop export"));
            EXPECT_TRUE(form2->SpeedButton1->isVisible());
            EXPECT_EQ(buttonColor(form2->SpeedButton1), kRed);
            EXPECT_FALSE(window.stopRequested());
            if (failing)
                throw StopExportData();
        };
        scripted.onFinish = [&] {
            calls << QStringLiteral("finish");
            EXPECT_EQ(form2->SpeedButton1->text(), QStringLiteral("Close panel"));
        };
        startAndWait(TForm2::PriceExportMode);
        EXPECT_EQ(calls, QStringList({"start", "run", "finish"}));
        EXPECT_EQ(buttonColor(form2->SpeedButton1), kGreen);
        EXPECT_EQ(reported, failing ? QStringList{"StopExportData"} : QStringList());
        // After the run the progress window is still the active window.
        EXPECT_TRUE(form2->isActiveWindow());
        form2->SpeedButton1Click();
    }
}

TEST_F(ProgressWindow, AStartThatFailsIsReportedAndFinishedWithoutTheWork)
{
    bool finished = false;
    // A start that throws skips the run but still calls finish, and the error is reported after
    // Close panel is shown.
    scripted.onStart = []() -> bool { throw AppError(QStringLiteral("No worker slots")); };
    scripted.onRun = [&](RunWindow&) { ++runs; };
    scripted.onFinish = [&] { finished = true; };
    startAndWait(TForm2::PriceExportMode);
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(finished);
    EXPECT_EQ(reported, QStringList{"No worker slots"});
    EXPECT_TRUE(closeShownWhenReported);
}

TEST_F(ProgressWindow, AStartThatDeclinesClosesTheWindowWithoutARunOrFinish)
{
    bool finished = false;
    scripted.onStart = [] { return false; };
    scripted.onRun = [&](RunWindow&) { ++runs; };
    scripted.onFinish = [&] { finished = true; };
    // A declined start hides the window without calling finish. That is why the wait is on
    // visibility rather than on the close caption.
    start(TForm2::PartsTableMode);
    ASSERT_TRUE(WaitFor([this] { return !form2->isVisible(); }));
    EXPECT_EQ(runs, 0);
    EXPECT_FALSE(finished);
    EXPECT_EQ(form2->mode(), TForm2::NoMode);
    EXPECT_TRUE(reported.isEmpty());
}

TEST_F(ProgressWindow, WorkersThatFailToStopAreReportedOnceTheWindowHasEnded)
{
    scripted.onRun = [&](RunWindow&) { ++runs; };
    // An error from finish is reported too, after the close caption is up.
    scripted.onFinish = [] { throw AppError(QStringLiteral("Cannot stop the workers")); };
    startAndWait(TForm2::PriceExportMode);
    EXPECT_EQ(reported, QStringList{"Cannot stop the workers"});
    EXPECT_TRUE(closeShownWhenReported);
}

TEST_F(ProgressWindow, BottomButtonActsByItsCaption)
{
    form2->show();
    dialogs.answers = {true};
    // Only the exact captions act: "Close panel ..." neither closes the window nor asks anything.
    form2->SpeedButton1->setText(QStringLiteral("Close panel ..."));
    form2->SpeedButton1Click();
    EXPECT_TRUE(form2->isVisible());
    EXPECT_TRUE(dialogs.shown.isEmpty());

    form2->SpeedButton1->setText(QStringLiteral("Stop export"));
    // "Stop export" asks, and the Yes answer stores a stop request.
    form2->SpeedButton1Click();
    EXPECT_EQ(dialogs.shown, QStringList{"Stop export ?"});
    EXPECT_TRUE(form2->stopRequested());

    form2->SpeedButton1->setText(QStringLiteral("Close panel"));
    form2->SpeedButton1Click();
    EXPECT_FALSE(form2->isVisible());
}

TEST_F(ProgressWindow, CloseDuringARunIsRefused)
{
    bool visibleAfterClose = false;
    scripted.onRun = [&](RunWindow&) {
        ++runs;
        // close() during a run is refused, and the main window stays disabled.
        form2->close();
        visibleAfterClose = form2->isVisible();
        EXPECT_FALSE(mainWindow.isEnabled());
    };
    startAndWait(TForm2::PartsTableMode);
    EXPECT_TRUE(visibleAfterClose);
}

TEST_F(ProgressWindow, WithoutAModeTheActivationDoesNothing)
{
    // With no mode set, activation neither runs anything nor reopens the closed connection, and
    // the bottom button stays hidden.
    connection.Close();
    scripted.onRun = [&](RunWindow&) { ++runs; };
    form2->show();
    form2->activateWindow();
    QTest::qWait(50);
    EXPECT_EQ(runs, 0);
    EXPECT_FALSE(connection.isOpen());
    EXPECT_FALSE(form2->SpeedButton1->isVisible());
}
