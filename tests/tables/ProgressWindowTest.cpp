#include "TablesTestSupport.h"

#include "catalogue/CatalogueConnection.h"
#include "catalogue/DatabaseError.h"
#include "platform/Error.h"
#include "platform/ProgressWindow.h"
#include "tables/PartsTableRun.h"
#include "tests/catalogue/CatalogueTestSupport.h"
#include "tests/fixtures/MariaDbServer.h"
#include "tests/fixtures/ScriptedDialogs.h"
#include "tests/fixtures/TestHttpServer.h"

#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <QWidget>

#include <gtest/gtest.h>

using fixtures::Std;
using tablestest::WaitFor;

namespace {

QColor buttonColor(const QToolButton* button)
{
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
    EXPECT_EQ(progressWindow.size(), QSize(536, 261));
    EXPECT_EQ(progressWindow.findChild<QToolButton*>(QStringLiteral("SpeedButton1")),
              progressWindow.bottomButton);
    EXPECT_EQ(progressWindow.findChild<QLabel*>(QStringLiteral("Label4")), progressWindow.progressLabel);

    progressWindow.hide();
    EXPECT_TRUE(mainWindow.isEnabled());
}

class ProgressWindowTest : public ::testing::Test
{
protected:
    // An empty database: the window only needs a connection that opens.
    static const cataloguetest::TestCatalogue& catalogue()
    {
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
        progressWindow = std::make_unique<ProgressWindow>(&mainWindow);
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
        progressWindow->setRun(mode, &checked);
        progressWindow->show();
        progressWindow->activateWindow();
    }
    bool ended() const
    {
        return !progressWindow->isVisible() ||
               (progressWindow->bottomButton->isVisible() &&
                progressWindow->bottomButton->text() == ProgressWindow::kCloseCaption);
    }
    void startAndWait(ProgressWindow::Mode mode)
    {
        start(mode);
        ASSERT_TRUE(WaitFor([this] { return runs > 0 || ended(); })) << "no run started";
        ASSERT_TRUE(WaitFor([this] { return ended(); })) << "the run did not end";
    }

    QWidget mainWindow;
    CatalogueConnection connection;
    fixtures::ScriptedDialogs dialogs;
    std::unique_ptr<ProgressWindow> progressWindow;
    ScriptedRun scripted;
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
    EXPECT_EQ(buttonColor(progressWindow->bottomButton), kGreen);
    EXPECT_TRUE(reported.isEmpty());
    // Finished: the window waits for the user, the main window stays disabled.
    EXPECT_TRUE(progressWindow->isVisible());
    EXPECT_FALSE(mainWindow.isEnabled());
    EXPECT_FALSE(progressWindow->isRunning());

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
                QTest::keyClick(progressWindow.get(), Qt::Key_Escape);
            QTest::keyClick(progressWindow.get(), Qt::Key_A); // other keys do nothing
            window.processPendingEvents();
            stopSeen = window.stopRequested();
        };
        runs = 0;
        startAndWait(ProgressWindow::PartsTableMode);
        EXPECT_EQ(stopSeen, c.stop);
        EXPECT_EQ(dialogs.shown, QStringList(c.answers.size(), QStringLiteral("Stop export ?")));
        progressWindow->bottomButtonClicked();
    }
}

TEST_F(ProgressWindowTest, StopAnsweredAfterTheRunIsStoredAndClearedByTheNextRun)
{
    scripted.onRun = [](RunWindow&) {};
    startAndWait(ProgressWindow::PartsTableMode);
    dialogs.answers = {true};
    QTest::keyClick(progressWindow.get(), Qt::Key_Escape);
    EXPECT_TRUE(progressWindow->stopRequested());
    progressWindow->bottomButtonClicked();
    EXPECT_FALSE(progressWindow->stopRequested()) << "closing clears it";

    dialogs.answers = {true};
    progressWindow->setRun(ProgressWindow::PartsTableMode, &scripted);
    progressWindow->keyTyped(QChar(27));
    bool stopAtStart = true;
    scripted.onRun = [&](RunWindow& window) { stopAtStart = window.stopRequested(); };
    startAndWait(ProgressWindow::PartsTableMode);
    EXPECT_FALSE(stopAtStart);
}

TEST_F(ProgressWindowTest, ActivationDuringOrAfterARunStartsNothing)
{
    scripted.onRun = [&](RunWindow& window) {
        ++runs;
        progressWindow->runOnActivation();
        mainWindow.activateWindow();
        progressWindow->activateWindow();
        window.processPendingEvents();
    };
    startAndWait(ProgressWindow::PartsTableMode);
    progressWindow->runOnActivation();
    QTest::qWait(50);
    EXPECT_EQ(runs, 1);
}

TEST_F(ProgressWindowTest, NoConnectionSaysSoAndClosesWithoutARun)
{
    CatalogueConnection unreachable;
    unreachable.setHost(QStringLiteral("127.0.0.1"));
    {
        fixtures::TestHttpServer probe; // a port that was free a moment ago
        unreachable.setPort(probe.port());
    }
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
    EXPECT_EQ(status, QStringList{"No internet connection !"}) << "re-connected as the button does";
    EXPECT_TRUE(reported.isEmpty());
}

TEST_F(ProgressWindowTest, ClosedConnectionIsReconnectedBeforeTheRun)
{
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
            EXPECT_EQ(progressWindow->bottomButton->text(), QStringLiteral("Close panel"));
        };
        startAndWait(ProgressWindow::PriceExportMode);
        EXPECT_EQ(calls, QStringList({"start", "run", "finish"}));
        EXPECT_EQ(buttonColor(progressWindow->bottomButton), kGreen);
        EXPECT_EQ(reported, failing ? QStringList{"StopExportData"} : QStringList());
        EXPECT_TRUE(progressWindow->isActiveWindow());
        progressWindow->bottomButtonClicked();
    }
}

TEST_F(ProgressWindowTest, AStartThatFailsIsReportedAndFinishedWithoutTheWork)
{
    bool finished = false;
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
    scripted.onFinish = [] { throw AppError(QStringLiteral("Cannot stop the workers")); };
    startAndWait(ProgressWindow::PriceExportMode);
    EXPECT_EQ(reported, QStringList{"Cannot stop the workers"});
    EXPECT_TRUE(closeShownWhenReported);
}

TEST_F(ProgressWindowTest, BottomButtonActsByItsCaption)
{
    progressWindow->show();
    dialogs.answers = {true};
    progressWindow->bottomButton->setText(QStringLiteral("Close panel ..."));
    progressWindow->bottomButtonClicked();
    EXPECT_TRUE(progressWindow->isVisible());
    EXPECT_TRUE(dialogs.shown.isEmpty());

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
        progressWindow->close();
        visibleAfterClose = progressWindow->isVisible();
        EXPECT_FALSE(mainWindow.isEnabled());
    };
    startAndWait(ProgressWindow::PartsTableMode);
    EXPECT_TRUE(visibleAfterClose);
}

TEST_F(ProgressWindowTest, WithoutAModeTheActivationDoesNothing)
{
    connection.Close();
    scripted.onRun = [&](RunWindow&) { ++runs; };
    progressWindow->show();
    progressWindow->activateWindow();
    QTest::qWait(50);
    EXPECT_EQ(runs, 0);
    EXPECT_FALSE(connection.isOpen());
    EXPECT_FALSE(progressWindow->bottomButton->isVisible());
}
