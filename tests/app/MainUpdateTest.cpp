/*
 * Drives the main window's update path end to end against a local HTTP server. The fixture first
 * writes a "previous" program file into a temporary folder. It then starts a window whose download
 * address is a route on that server, and records every later status text together with whether the
 * window was enabled at that moment. Each test scripts the answer to the update question, triggers
 * the update, and then checks the dialogs shown, the requests the server received, the status
 * history and the files left in the folder. Package-managed installations are expected to open the
 * version history instead of downloading anything.
 */
#include "MainTestSupport.h"

#include "maint/Links.h"
#include "settings/SettingsStore.h"
#include "tests/fixtures/QtPrinters.h"
#include "tests/fixtures/UpdateMarker.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QThread>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace apptest;

namespace {

// Route that serves the new program; the package-managed test also checks that no request ever
// reaches it.
const QByteArray kPath = "/download/Corvinel";

using fixtures::MarkerProgram;

class MainUpdate : public ::testing::Test
{
protected:
    // The marker program must be available and the current program file must hold the previous
    // bytes, so that a later swap of the two files can be detected.
    void SetUp() override
    {
        ASSERT_FALSE(MarkerProgram().isEmpty());
        ASSERT_TRUE(dir.write(QStringLiteral("Corvinel"), previous));
    }

    // The main window after its start-up, shown, its update server the test server.
    std::unique_ptr<MainWindow> start()
    {
        // Settings file and folder come from the temporary directory, while the download points at
        // the test server's route.
        MainOptions options = OptionsFor(dir);
        options.update.downloadAddress = server.url(QString::fromLatin1(kPath));
        // A zero pause keeps the detached update script from waiting before it swaps the files.
        options.update.scriptPauseSeconds = 0;
        auto form = OfflineWindow(options);
        form->startUpOnFirstShow();
        form->show();
        // Lets the start-up's queued work run before the status texts are recorded.
        QCoreApplication::processEvents();
        // Connected only after the start-up, so texts and enabledAtText hold only what the test's
        // own actions cause, index for index.
        QObject::connect(form.get(), &MainWindow::statusTextChanged,
                         [this, f = form.get()](const QString& text) {
                             texts << text;
                             enabledAtText << f->isEnabled();
                         });
        return form;
    }

    fixtures::TempDir dir;
    ScriptedDialogs dialogs;
    ShellRecorder shell;
    fixtures::TestHttpServer server;
    // Built from the first 64 bytes of the marker program plus a suffix, so it always differs from
    // the full marker program and the swap comparisons can tell the two files apart.
    const QByteArray previous = MarkerProgram().left(64) + "previous version";
    QStringList texts;
    // Parallel to texts: entry i tells whether the window was enabled when texts[i] was emitted.
    QList<bool> enabledAtText;
};

TEST_F(MainUpdate, UpdateButtonInstallsTheNewVersionAfterTheUsualShutdown)
{
    const QByteArray program = MarkerProgram();
    server.route(kPath, fixtures::HttpReply::ok(program, "application/octet-stream"));
    auto form = start();
    // A changed thread count that should reach the settings file only through the shutdown's save.
    Control<QLineEdit>(*form, "Edit7")->setText(QStringLiteral("7"));
    // Yes to the update question.
    dialogs.answers = {true};

    form->findChild<QToolButton*>(QStringLiteral("SpeedButton17"))->click();

    EXPECT_EQ(dialogs.shown, QStringList{UpdateQuestion()});
    EXPECT_FALSE(form->isVisible());
    const QStringList progress = texts.filter(QStringLiteral("Load "));
    ASSERT_FALSE(progress.isEmpty());
    // The first progress report comes at 1 KB, and the last one reports the whole program size.
    EXPECT_EQ(progress.first(), QStringLiteral("Load 1 KB "));
    EXPECT_EQ(progress.last(), DownloadProgressText(program.size()));
    // The window stays disabled for every progress report of the download.
    for (qsizetype i = 0; i < texts.size(); ++i) {
        if (texts[i].startsWith(QStringLiteral("Load "))) {
            EXPECT_FALSE(enabledAtText[i]) << fixtures::Std(texts[i]);
        }
    }
    // Closed through the shutdown, which saved the settings.
    EXPECT_EQ(texts.last(), QStringLiteral("Wait, saving settings ..."));
    // Reading back 7 shows that the shutdown saved the edited control, not just its default.
    EXPECT_EQ(SettingsStore(dir.path(QStringLiteral("Tesmarin.ini")))
                  .ReadString(QStringLiteral("SETTINGDATA"), QStringLiteral("ColThreads"), QString()),
              QStringLiteral("7"));

    // The detached script swaps the files and starts the new version in the program's folder.
    QElapsedTimer timer;
    timer.start();
    // Polls every 20 ms for up to 15 seconds, because the script runs detached and finishes only
    // after the test process has moved on.
    while (!dir.exists(QStringLiteral("update-marker.txt")) && timer.elapsed() < 15000)
        QThread::msleep(20);
    ASSERT_TRUE(dir.exists(QStringLiteral("update-marker.txt")));
    // After the swap the new bytes sit under the program name and the previous bytes under the
    // old_ prefix.
    EXPECT_EQ(dir.read(QStringLiteral("Corvinel")), program);
    EXPECT_EQ(dir.read(QStringLiteral("old_Corvinel")), previous);
}

TEST_F(MainUpdate, BadDownloadShowsTheMessageAndKeepsTheWindow)
{
    // A 404 reply with an HTML body, so a download that fails on its status rather than on the
    // connection.
    fixtures::HttpReply notFound = fixtures::HttpReply::ok("<html>Not Found</html>");
    notFound.status = 404;
    notFound.reason = "Not Found";
    server.route(kPath, notFound);
    auto form = start();
    dialogs.answers = {true};

    form->findChild<QToolButton*>(QStringLiteral("SpeedButton17"))->click();

    // The download error message follows the question, and the window comes back visible and
    // enabled.
    EXPECT_EQ(dialogs.shown, (QStringList{UpdateQuestion(), kUpdateDownloadError}));
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->isEnabled());
    EXPECT_FALSE(texts.filter(QStringLiteral("Load ")).isEmpty());
    // A failed download leaves no script and no new_ file behind, and the program file keeps its
    // previous bytes.
    EXPECT_FALSE(dir.exists(QStringLiteral("UpdProgrCorvinel.sh")));
    EXPECT_FALSE(dir.exists(QStringLiteral("new_Corvinel")));
    EXPECT_EQ(dir.read(QStringLiteral("Corvinel")), previous);
}

TEST_F(MainUpdate, NoLeavesTheWindowAsItWas)
{
    // With no answer scripted, the question is answered No, so the server sees no request at all.
    server.route(kPath, fixtures::HttpReply::ok(MarkerProgram(), "application/octet-stream"));
    auto form = start();
    form->findChild<QToolButton*>(QStringLiteral("SpeedButton17"))->click();
    EXPECT_EQ(dialogs.shown, QStringList{UpdateQuestion()});
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->isEnabled());
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_FALSE(dir.exists(QStringLiteral("new_Corvinel")));
}

// Installed by the package manager: the button, and a newer release found at the first activation,
// say how this installation is updated and open the version history once; nothing is downloaded.
TEST_F(MainUpdate, PackageManagedInstallationSaysSoAndOpensTheHistoryOnce)
{
    // Version history route, whose text announces a release far above the 1.0.0 configured below.
    const QByteArray history = "/download/versionhistoryforargentleaf.txt";
    server.route(history,
                 fixtures::HttpReply::ok("\"CORVINEL\" 9.9.9 released\r\n- fixes\r\n", "text/plain"));
    server.route(kPath, fixtures::HttpReply::ok(MarkerProgram(), "application/octet-stream"));
    // The address the shell is expected to open, built on the same local server.
    const QString historyAddress = server.url(QString::fromLatin1(history));

    // The same checks run once for the update button and once for the release check at the first
    // activation.
    for (const bool atFirstActivation : {false, true}) {
        SCOPED_TRACE(atFirstActivation ? "new release at the first activation" : "update button");
        MainOptions options = OptionsFor(dir);
        // The update host is the local server, so the version history address built from it
        // resolves to the route above.
        options.updateHost = QStringLiteral("127.0.0.1:%1").arg(server.port());
        options.update.downloadAddress = server.url(QString::fromLatin1(kPath));
        options.update.packageManaged = true;
        options.update.versionHistory = VersionHistoryAddress(options.updateHost);
        options.releaseCheck = atFirstActivation;
        options.releaseDeadline = std::chrono::seconds(5);
        options.programVersion = QStringLiteral("1.0.0");
        auto form = OfflineWindow(options);
        form->startUpOnFirstShow();
        if (!atFirstActivation) { // showing it would activate it before the test asks
            form->show();
            QCoreApplication::processEvents();
        }
        // Clears what the start-up recorded, so the checks below see only the trigger's effects.
        shell.opened.clear();
        dialogs.clear();
        server.clearRequests();

        if (atFirstActivation)
            form->extendCaptionOnActivation();
        else
            form->findChild<QToolButton*>(QStringLiteral("SpeedButton17"))->click();

        EXPECT_EQ(dialogs.shown, QStringList{kPackageManagerUpdateMessage});
        EXPECT_EQ(shell.opened, QStringList{historyAddress});
        // No request may target the download route, whichever way the update was reached.
        for (const fixtures::HttpRequestRecord& request : server.requests())
            EXPECT_NE(request.target, kPath);
        // Only the button case showed the window; the activation case never did.
        EXPECT_EQ(form->isVisible(), !atFirstActivation);
        EXPECT_TRUE(form->isEnabled());
        EXPECT_FALSE(dir.exists(QStringLiteral("new_Corvinel")));
        EXPECT_EQ(dir.read(QStringLiteral("Corvinel")), previous);
    }
}

} // namespace
