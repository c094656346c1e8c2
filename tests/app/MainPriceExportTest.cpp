// The workbook price export from the main window, in the progress window, against a local shop.
#include "MainTestSupport.h"

#include "app/CorvinelApplication.h"
#include "catalogue/CatalogueConnection.h"
#include "export/ExportFileList.h"
#include "harvest/InternetSession.h"
#include "harvest/SiteTable.h"
#include "platform/ProgressWindow.h"
#include "settings/SettingsStore.h"
#include "tests/catalogue/CatalogueTestSupport.h"
#include "tests/export/ExportTestSupport.h"
#include "tests/fixtures/TestHttpServer.h"
#include "tests/tables/TablesTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <csignal>

using namespace apptest;
using fixtures::HttpReply;
using fixtures::HttpRequestRecord;
using fixtures::Std;
using fixtures::TestHttpServer;
using tablestest::WaitFor;

namespace {

// Each test here has a local HTTP shop standing in for site row 3, a main window with its progress
// window, and an output folder. The workbooks are written to that folder and the copies come back
// to it.
class MainPriceExport : public ::testing::Test
{
protected:
    // The catalogue is a function-local static. It is created once per process and shared by every
    // test in this fixture.
    static const cataloguetest::TestCatalogue& catalogue()
    {
        static const cataloguetest::TestCatalogue c =
            cataloguetest::CreateCatalogue(QStringLiteral("mainprices"));
        return c;
    }

    void SetUp() override
    {
        // The code is whatever follows "q=" in the request, and the reply prices it as that code
        // minus its first character, followed by ",25". For a query ending q=P1 the page holds
        // <b>1,25</b>.
        shop.route("/search", [this](const HttpRequestRecord& r) {
            const QByteArray code = r.target.mid(r.target.indexOf("q=") + 2);
            HttpReply reply = HttpReply::ok("<ul><b>" + code.mid(1) + ",25</b></ul>");
            // The delay is read from the atomic at request time, on the server's thread. A test
            // can therefore set it before the run without any race.
            reply.delayBeforeFirstByteMs = shopDelayMs;
            return reply;
        });
        // Only row 3 gets a definition: a search page on the shop, with a start line and a price
        // pattern that match the reply above. Every other row is empty. The override that was
        // active before is kept so it can be restored.
        previousRows = SetSiteTableOverride([this](int row) {
            return row == 3 ? QStringLiteral("<#searchpage>") +
                                  shop.url(QStringLiteral("/search?q={_codepart_}")) +
                                  QStringLiteral("</#searchpage><#getstartline><ul></#getstartline>"
                                                 "<#getprice><b>{_price_}</b></#getprice>")
                            : QString();
        });
        MainOptions options = OptionsFor(dir);
        // The sheet opener is replaced so that the .xlsx files written here as tab-separated text
        // can be read and written by exporttest::TextSheet.
        options.priceSheetOpener = &exporttest::TextSheet::open;
        mainWindow = std::make_unique<MainWindow>(options);
        cataloguetest::PointAt(*mainWindow->catalogueConnection, catalogue());
        // The start-up's dialogs are cleared once the window is shown, so each test sees only its
        // own.
        ASSERT_TRUE(ShowWithProgressWindow(*mainWindow, progressWindow));
        dialogs.clear();
        Control<QLineEdit>(*mainWindow, "Edit1")->setText(out.folder());
        // Edit4 is the factor field, set to 2 here. The factor test shows how its value is
        // checked, and the session-end test shows it saved as ValueFactor.
        Control<QLineEdit>(*mainWindow, "Edit4")->setText(QStringLiteral("2"));
        Control<QLineEdit>(*mainWindow, "Edit7")->setText(QStringLiteral("2"));
        // Index 3 is the chosen supplier. The first test sets the index to -1 to get the
        // missing-supplier message.
        Control<QComboBox>(*mainWindow, "ComboBox2")->setCurrentIndex(3);
    }
    // The previous site rows are put back, so no later test sees row 3 pointing at this shop.
    void TearDown() override { SetSiteTableOverride(previousRows); }

    // The list is refreshed from the folder in Edit1 before the ticks are set, so only files that
    // are actually there can be ticked.
    void listAndTick(const QStringList& names)
    {
        mainWindow->exportPricesPanel().refreshFileListClicked();
        for (const QString& name : names)
            Tick(Control<QListWidget>(*mainWindow, "CheckListBox3"), name);
    }
    bool runEnded() const { return RunEnded(*progressWindow); }

    TestHttpServer shop;
    std::atomic<int> shopDelayMs{0};
    SiteTableOverride previousRows;
    fixtures::TempDir dir;
    fixtures::TempDir out;
    ScriptedDialogs dialogs;
    ShellRecorder shell;
    std::unique_ptr<MainWindow> mainWindow;
    std::unique_ptr<ProgressWindow> progressWindow;
};

// The table has a header and four data rows, which become sheet rows 2 to 5. P1 and P4 have no
// price, P2 has 0, and P3 already has 7.
const QByteArray kTable = "manufacturer\treference\tprice\n"
                          "BOSCH\tP1\t\n"
                          "BOSCH\tP2\t0\n"
                          "ATE\tP3\t7\n"
                          "ATE\tP4\t\n";

TEST_F(MainPriceExport, StartChecksTheFileListTheFolderAndTheSupplier)
{
    // Clicking with the list still empty gives the same "Invalid path" message as a folder that
    // does not exist.
    QTest::mouseClick(Control<QToolButton>(*mainWindow, "SpeedButton16"),
                      Qt::LeftButton); // the list is empty
    ASSERT_TRUE(out.write(QStringLiteral("p.xlsx"), kTable));
    listAndTick({QStringLiteral("p.xlsx")});
    Control<QLineEdit>(*mainWindow, "Edit1")->setText(out.path(QStringLiteral("missing")));
    QTest::mouseClick(Control<QToolButton>(*mainWindow, "SpeedButton16"), Qt::LeftButton);
    Control<QLineEdit>(*mainWindow, "Edit1")->setText(out.folder());
    // With both the list and the folder valid, only the missing supplier is left to refuse.
    Control<QComboBox>(*mainWindow, "ComboBox2")->setCurrentIndex(-1);
    QTest::mouseClick(Control<QToolButton>(*mainWindow, "SpeedButton16"), Qt::LeftButton);
    EXPECT_EQ(dialogs.shown, QStringList({"Invalid path to the folder with files !",
                                          "Invalid path to the folder with files !",
                                          "Need select suplier for export prices !"}));
    EXPECT_FALSE(progressWindow->isVisible());
    EXPECT_TRUE(mainWindow->isEnabled());
}

// A factor of 0 or below is refused before the run; a field that is no number still prices with 1.
TEST_F(MainPriceExport, AFactorOfZeroOrBelowIsRefusedBeforeTheRun)
{
    ASSERT_TRUE(out.write(QStringLiteral("p.xlsx"), kTable));
    listAndTick({QStringLiteral("p.xlsx")});
    // Both comma and point decimals are tried. Each value is refused with the same message, and no
    // request reaches the shop.
    for (const char* factor : {"0", "-1", "0,0", "-0.5"}) {
        SCOPED_TRACE(factor);
        dialogs.clear();
        Control<QLineEdit>(*mainWindow, "Edit4")->setText(QString::fromLatin1(factor));
        QTest::mouseClick(Control<QToolButton>(*mainWindow, "SpeedButton16"), Qt::LeftButton);
        EXPECT_EQ(dialogs.shown,
                  QStringList{"The value for multiplying the price must be a number above 0 !"});
        EXPECT_FALSE(progressWindow->isVisible());
        EXPECT_TRUE(mainWindow->isEnabled());
    }
    EXPECT_EQ(shop.requestCount(), 0);

    dialogs.clear();
    // "x" is no number, so the run prices with the factor 1: row 2 gets the shop's 1,25 unchanged,
    // as 1.25.
    Control<QLineEdit>(*mainWindow, "Edit4")->setText(QStringLiteral("x"));
    QTest::mouseClick(Control<QToolButton>(*mainWindow, "SpeedButton16"), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([this] { return runEnded(); }, 20000));
    EXPECT_TRUE(dialogs.shown.isEmpty()) << Std(dialogs.shown.join('|'));
    EXPECT_EQ(exporttest::ReadCopy(out.path(QStringLiteral("p.changed.xlsx"))).value({2, 3}),
              QStringLiteral("n:1.25"));
    // The bottom button closes the progress window after the run, as a user would.
    QTest::mouseClick(progressWindow->bottomButton, Qt::LeftButton);
}

TEST_F(MainPriceExport, TickedWorkbooksGetTheSuppliersPricesTimesTheFactor)
{
    ASSERT_TRUE(out.write(QStringLiteral("p.xlsx"), kTable));
    ASSERT_TRUE(out.write(QStringLiteral("q.xlsx"), kTable));
    listAndTick({QStringLiteral("p.xlsx")});
    QTest::mouseClick(Control<QToolButton>(*mainWindow, "SpeedButton16"), Qt::LeftButton);
    ASSERT_TRUE(progressWindow->isVisible());
    EXPECT_EQ(progressWindow->mode(), ProgressWindow::PriceExportMode);
    ASSERT_TRUE(WaitFor([this] { return runEnded(); }, 20000));

    EXPECT_TRUE(dialogs.shown.isEmpty());
    const auto copy = exporttest::ReadCopy(out.path(QStringLiteral("p.changed.xlsx")));
    // Each empty or zero price is the shop's price times 2: P1 gives 1,25 × 2 = 2.5, P2 gives 2,25
    // × 2 = 4.5 and P4 gives 4,25 × 2 = 8.5. P3's existing 7 stays as text.
    EXPECT_EQ(copy.value({2, 3}), QStringLiteral("n:2.5"));
    EXPECT_EQ(copy.value({3, 3}), QStringLiteral("n:4.5"));
    EXPECT_EQ(copy.value({4, 3}), QStringLiteral("t:7"));
    EXPECT_EQ(copy.value({5, 3}), QStringLiteral("n:8.5"));
    // q.xlsx was listed but not ticked, so it gets no copy.
    EXPECT_FALSE(out.exists(QStringLiteral("q.changed.xlsx")));
    ASSERT_FALSE(shop.requests().isEmpty());
    for (const HttpRequestRecord& request : shop.requests())
        EXPECT_EQ(request.header("User-Agent"), InternetSession::kPriceAgent) << "the run's own session";
    EXPECT_EQ(progressWindow->totalLabel->text(), QStringLiteral("NUMBER OF REMAINING REQUESTS :: "));
    EXPECT_EQ(progressWindow->activeItemLabel->text(), QStringLiteral("ACTIVE FILE :: p.xlsx"));
    // A count of 5 covers the header row together with the four data rows.
    EXPECT_EQ(progressWindow->countLabel->text(), QStringLiteral("COUNT ROWS FOR ACTIVE FILE :: 5"));
    EXPECT_EQ(progressWindow->progressLabel->text(), QStringLiteral("PROGRESS FOR ACTIVE FILE :: 5"));
    // The main window stays disabled until the bottom button dismisses the progress window.
    EXPECT_FALSE(mainWindow->isEnabled());
    QTest::mouseClick(progressWindow->bottomButton, Qt::LeftButton);
    EXPECT_TRUE(mainWindow->isEnabled());
}

// Files passed over keep the run going, in the list's order, and are told once at its end.
TEST_F(MainPriceExport, FilesPassedOverAndACopyLibreOfficeHadOpenAreToldAtTheEnd)
{
    ASSERT_TRUE(out.write(QStringLiteral("empty.xlsx"), QByteArray()));
    ASSERT_TRUE(out.write(QStringLiteral("header.xlsx"), "manufacturer\treference\tprice\n"));
    ASSERT_TRUE(out.write(QStringLiteral("p.xlsx"), kTable));
    // An earlier copy and a LibreOffice lock file naming it are both present. The run must still
    // write the copy and then report the lock.
    ASSERT_TRUE(out.write(QStringLiteral("p.changed.xlsx"), "an earlier copy"));
    ASSERT_TRUE(out.write(QStringLiteral(".~lock.p.changed.xlsx#"), "LibreOffice has it open"));
    mainWindow->exportPricesPanel().refreshFileListClicked();
    EXPECT_FALSE(Control<QListWidget>(*mainWindow, "CheckListBox3")
                     ->findItems(QStringLiteral(".~lock"), Qt::MatchStartsWith)
                     .size())
        << "lock files are not listed";
    listAndTick({QStringLiteral("empty.xlsx"), QStringLiteral("header.xlsx"), QStringLiteral("p.xlsx")});
    QTest::mouseClick(Control<QToolButton>(*mainWindow, "SpeedButton16"), Qt::LeftButton);
    // The run's end and its one message are waited for together, since the message only comes
    // after the last file.
    ASSERT_TRUE(WaitFor([this] { return runEnded() && !dialogs.shown.isEmpty(); }, 20000));

    EXPECT_EQ(exporttest::ReadCopy(out.path(QStringLiteral("p.changed.xlsx"))).value({2, 3}),
              QStringLiteral("n:2.5"));
    ASSERT_EQ(dialogs.shown.size(), 1) << qPrintable(dialogs.shown.join(QStringLiteral("\n---\n")));
    const QString message = dialogs.shown[0];
    // The passed-over files come first, in the list's order, and a blank line separates them from
    // the section about copies LibreOffice had open. That section ends with the copy's name.
    EXPECT_TRUE(message.startsWith(QStringLiteral("Passed over without a copy:\nempty.xlsx: no data row\n"
                                                  "header.xlsx: no data row\n\n")))
        << qPrintable(message);
    EXPECT_TRUE(message.contains(QStringLiteral("LibreOffice had these copies open")));
    EXPECT_TRUE(message.endsWith(QStringLiteral("\np.changed.xlsx"))) << qPrintable(message);
}

TEST_F(MainPriceExport, WithoutTheCatalogueConnectionItSaysSoAndAsksNoShop)
{
    ASSERT_TRUE(out.write(QStringLiteral("p.xlsx"), kTable));
    listAndTick({QStringLiteral("p.xlsx")});
    CatalogueConnection& connection = *mainWindow->catalogueConnection;
    connection.Close();
    {
        // The probe server is destroyed at the end of this block, leaving its port free. The
        // connection then gets no answer and fails within the 2-second connect timeout.
        TestHttpServer probe; // a port that was free a moment ago
        connection.setPort(probe.port());
    }
    connection.setConnectTimeout(2);
    QTest::mouseClick(Control<QToolButton>(*mainWindow, "SpeedButton16"), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([this] { return !progressWindow->isVisible(); }, 15000));
    EXPECT_EQ(dialogs.shown, QStringList{"No connection to the server !"});
    EXPECT_TRUE(mainWindow->isEnabled());
    EXPECT_EQ(shop.requestCount(), 0);
    EXPECT_FALSE(out.exists(QStringLiteral("p.changed.xlsx")));
}

// The session ending during a run: the run keeps what it priced, the settings are saved, the
// program closes, and nobody is asked anything. The handler resets itself: raised once per process.
TEST_F(MainPriceExport, TheSessionEndingDuringARunKeepsTheInterruptedCopyAndSavesTheSettings)
{
    // The shop waits 5 seconds before answering, so the run is still waiting for its first batch
    // when the signal is raised.
    shopDelayMs = 5000;
    // The termination handler closes the main window. The callback lets the progress window end
    // the session first, which keeps what the run has priced so far.
    CloseOnTerminationSignals(mainWindow.get(), [this] { return progressWindow->endSession(); });
    ASSERT_TRUE(out.write(QStringLiteral("p.xlsx"), kTable));
    listAndTick({QStringLiteral("p.xlsx")});
    QTimer watch;
    watch.setInterval(20);
    // The watch polls every 20 ms and acts only once the run is waiting on its requests.
    QObject::connect(&watch, &QTimer::timeout, progressWindow.get(), [&] {
        if (!progressWindow->isRunning() ||
            progressWindow->statusLabel->text() != QStringLiteral("Wait, processing of threads ..."))
            return;
        watch.stop();
        // Changed during the run: saved on the way out.
        Control<QLineEdit>(*mainWindow, "Edit4")->setText(QStringLiteral("3.5"));
        // The signal is raised from the GUI thread, in the middle of the run.
        std::raise(SIGTERM);
    });
    watch.start();
    QTest::mouseClick(Control<QToolButton>(*mainWindow, "SpeedButton16"), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([this] { return !mainWindow->isVisible(); }, 15000));

    EXPECT_FALSE(progressWindow->isVisible());
    EXPECT_TRUE(dialogs.shown.isEmpty()) << qPrintable(dialogs.shown.join(QLatin1Char('|')));
    EXPECT_TRUE(out.exists(QStringLiteral("p.interrupted.xlsx")));
    EXPECT_TRUE(out.exists(QStringLiteral("p.interrupted.report.csv")));
    EXPECT_FALSE(out.exists(QStringLiteral("p.changed.xlsx")));
    // The factor typed during the run, 3.5, is found in Tesmarin.ini in the program folder. The
    // settings were written on the way out.
    EXPECT_EQ(SettingsStore(dir.path(QStringLiteral("Tesmarin.ini")))
                  .ReadString(QStringLiteral("SETTINGDATA"), QStringLiteral("ValueFactor"), QString()),
              QStringLiteral("3.5"));
}

TEST_F(MainPriceExport, EscapeDuringASlowBatchLeavesTheInterruptedCopy)
{
    shopDelayMs = 5000;
    // The one scripted answer is yes, given to the "Stop export ?" question.
    dialogs.answers = {true};
    ASSERT_TRUE(out.write(QStringLiteral("p.xlsx"), kTable));
    listAndTick({QStringLiteral("p.xlsx")});
    QString statusAtEscape;
    QElapsedTimer timer;
    // The key reaches the window while the real run waits for its first batch.
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, progressWindow.get(), [&] {
        if (!progressWindow->isRunning() ||
            progressWindow->statusLabel->text() != QStringLiteral("Wait, processing of threads ..."))
            return;
        watch.stop();
        statusAtEscape = progressWindow->statusLabel->text();
        timer.start();
        QTest::keyClick(progressWindow.get(), Qt::Key_Escape);
    });
    watch.start();
    QTest::mouseClick(Control<QToolButton>(*mainWindow, "SpeedButton16"), Qt::LeftButton);
    // Two dialogs are expected: the stop question, then the report of the files kept.
    ASSERT_TRUE(WaitFor([this] { return runEnded() && dialogs.shown.size() == 2; }));
    EXPECT_EQ(statusAtEscape, QStringLiteral("Wait, processing of threads ..."));
    // The shop delays its first byte by 5 seconds, so an end within 3 seconds shows the stop did
    // not wait for the pending requests.
    EXPECT_LT(timer.elapsed(), 3000) << "the stop does not wait for the running requests";
    // A stop is no error: what the run kept is told instead.
    ASSERT_EQ(dialogs.shown.size(), 2);
    EXPECT_EQ(dialogs.shown[0], QStringLiteral("Stop export ?"));
    EXPECT_TRUE(dialogs.shown[1].startsWith(
        QStringLiteral("Export stopped. The prices exported so far are kept in ")))
        << Std(dialogs.shown[1]);
    // The report ends with the folder's name, a colon, and then the kept copy and its report, one
    // per line.
    EXPECT_TRUE(dialogs.shown[1].endsWith(QStringLiteral(":\np.interrupted.xlsx\np.interrupted.report.csv")))
        << Std(dialogs.shown[1]);
    EXPECT_EQ(dialogs.icons[1], Dialogs::Icon::Information);
    EXPECT_TRUE(out.exists(QStringLiteral("p.interrupted.xlsx")));
    EXPECT_FALSE(out.exists(QStringLiteral("p.changed.xlsx")));
}

} // namespace
