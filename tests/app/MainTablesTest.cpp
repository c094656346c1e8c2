// The parts table export and the export file list from the main window, on a real catalogue.
#include "MainTestSupport.h"

#include "catalogue/CatalogueLists.h"
#include "export/ExportFileList.h"
#include "platform/ProgressWindow.h"
#include "tests/catalogue/CatalogueTestSupport.h"
#include "tests/tables/TablesTestSupport.h"

#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace apptest;
using fixtures::Std;
using tablestest::WaitFor;

namespace {

// Supplier 1 has parts 11 and 13 in group 10 (Brake pad) and part 12 in group 20. Supplier 2 has
// one part in each group, and supplier 3 has none. Part 13's code 'A;1' contains the CSV
// separator.
cataloguetest::TestCatalogue makeCatalogue()
{
    cataloguetest::TestCatalogue c = cataloguetest::CreateCatalogue(QStringLiteral("maintables"));
    c.exec({"INSERT INTO LANGUAGES VALUES (4,'en')",
            "INSERT INTO SUPPLIERS (SUPID, BRAND) VALUES (1,'A.B.C. Parts'),(2,'Zeta'),(3,'Idle')",
            "INSERT INTO DATATEXT VALUES (100,'Brake pad'),(101,'Filter')",
            "INSERT INTO TRADEGROUPS VALUES (10,4,100),(20,4,101)",
            "INSERT INTO PARTS (ARTID, SUPID, GAID, CODEPART, FREECODEPART) VALUES "
            "(11,1,10,'0986 424 815','0986424815'),(12,1,20,'00123','00123'),(13,1,10,'A;1','A1'),"
            "(21,2,10,'Z1','Z1'),(22,2,20,'Z2','Z2')"});
    return c;
}

} // namespace

class MainTables : public ::testing::Test
{
protected:
    // Built once and shared by every test of the fixture, so no test may change its data.
    static const cataloguetest::TestCatalogue& catalogue()
    {
        static const cataloguetest::TestCatalogue c = makeCatalogue();
        return c;
    }

    void SetUp() override
    {
        // Each test gets a shown window with its progress window. The dialogs of the first start
        // are cleared, and Edit1 points at out so exports land apart from the settings in dir.
        mainWindow = std::make_unique<MainWindow>(OptionsFor(dir));
        cataloguetest::PointAt(*mainWindow->catalogueConnection, catalogue());
        // A failed show ends SetUp, and gtest then skips the test body.
        ASSERT_TRUE(ShowWithProgressWindow(*mainWindow, progressWindow));
        dialogs.clear();      // the initial configuration load
        shell.opened.clear(); // the help file written at the first start
        Control<QLineEdit>(*mainWindow, "Edit1")->setText(out.folder());
    }

    // Ticks, opens "PREPARATION TABLES" (which closes "BRANDS", so its title counts the ticks) and
    // presses "   EXPORT TABLES ...".
    void exportTables(const QStringList& brands, const QStringList& groups)
    {
        for (const QString& b : brands)
            Tick(Control<QListWidget>(*mainWindow, "CheckListBox1"), b);
        for (const QString& g : groups)
            Tick(Control<QListWidget>(*mainWindow, "CheckListBox2"), g);
        mainWindow->foldPreparationTablesClicked();
        // SpeedButton7 is the export button.
        QTest::mouseClick(Control<QToolButton>(*mainWindow, "SpeedButton7"), Qt::LeftButton);
    }
    bool runEnded() const { return RunEnded(*progressWindow); }

    fixtures::TempDir dir; // beside the program
    fixtures::TempDir out; // the working folder
    ScriptedDialogs dialogs;
    ShellRecorder shell;
    std::unique_ptr<MainWindow> mainWindow;
    std::unique_ptr<ProgressWindow> progressWindow;
};

TEST_F(MainTables, ExportTablesWritesOneTablePerTickedBrandAndTheFileListShowsThem)
{
    QStringList status;
    QObject::connect(mainWindow.get(), &MainWindow::statusTextChanged,
                     [&](const QString& t) { status << t; });
    exportTables({"A.B.C. Parts", "Zeta"}, {"Brake pad"});
    ASSERT_FALSE(status.isEmpty());
    // The export connects again first, as the re-connect button does, so the first report is the
    // failed state and the last is the new connection.
    EXPECT_EQ(status.first(), QStringLiteral("No internet connection !"))
        << "re-connected as the button does";
    EXPECT_EQ(status.last(), QStringLiteral("Internet connection is OK !"));
    ASSERT_TRUE(progressWindow->isVisible());
    EXPECT_EQ(progressWindow->mode(), ProgressWindow::PartsTableMode);
    ASSERT_TRUE(WaitFor([this] { return runEnded(); }, 15000));

    // The labels keep the last brand processed: Zeta, with its one Brake pad row.
    EXPECT_EQ(progressWindow->totalLabel->text(), QStringLiteral("TOTAL PROCESSING BRANDS :: 2"));
    EXPECT_EQ(progressWindow->activeItemLabel->text(), QStringLiteral("ACTIVE BRAND :: Zeta"));
    EXPECT_EQ(progressWindow->countLabel->text(), QStringLiteral("COUNT ROWS FOR ACTIVE BRAND :: 1"));
    EXPECT_EQ(progressWindow->progressLabel->text(), QStringLiteral("PROGRESS FOR ACTIVE BRAND :: 1"));
    EXPECT_EQ(progressWindow->statusLabel->text(), QStringLiteral("Saving data ..."));
    // The file name is the brand in capitals without dots or spaces: "A.B.C. Parts" gives
    // ABCPARTS. The reference is written as a ="..." formula. For 'A;1', which holds the
    // separator, the whole cell is quoted and its inner quotes doubled. Part 12 belongs to group
    // 20, so it is left out.
    EXPECT_EQ(out.read(QStringLiteral("ABCPARTS.csv")),
              QByteArray("\xEF\xBB\xBF\"artid\";\"manufacturer\";\"reference\";\"name\";\"price\"\r\n"
                         "11;\"A.B.C. Parts\";=\"0986 424 815\";\"Brake pad\";0\r\n"
                         "13;\"A.B.C. Parts\";\"=\"\"A;1\"\"\";\"Brake pad\";0\r\n"));
    EXPECT_EQ(out.read(QStringLiteral("ZETA.csv")),
              QByteArray("\xEF\xBB\xBF\"artid\";\"manufacturer\";\"reference\";\"name\";\"price\"\r\n"
                         "21;\"Zeta\";=\"Z1\";\"Brake pad\";0\r\n"));
    EXPECT_TRUE(dialogs.shown.isEmpty());
    // The main window stays disabled while the progress window is open, even after the run ends.
    EXPECT_FALSE(mainWindow->isEnabled()) << "until the user closes the progress window";

    QTest::mouseClick(progressWindow->bottomButton, Qt::LeftButton);
    EXPECT_FALSE(progressWindow->isVisible());
    EXPECT_TRUE(mainWindow->isEnabled());

    mainWindow->foldExportPricesClicked();
    // SpeedButton14 lists the output folder unticked, SpeedButton18 ticks every item, and
    // checkedTexts reads the same ticks back.
    QTest::mouseClick(Control<QToolButton>(*mainWindow, "SpeedButton14"), Qt::LeftButton);
    EXPECT_EQ(Texts(Control<QListWidget>(*mainWindow, "CheckListBox3")),
              QStringList({"ABCPARTS.csv", "ZETA.csv"}));
    EXPECT_EQ(Ticks(Control<QListWidget>(*mainWindow, "CheckListBox3")), QList<bool>({false, false}));
    QTest::mouseClick(Control<QToolButton>(*mainWindow, "SpeedButton18"), Qt::LeftButton);
    EXPECT_EQ(Ticks(Control<QListWidget>(*mainWindow, "CheckListBox3")), QList<bool>({true, true}));
    EXPECT_EQ(mainWindow->exportFiles->checkedTexts(), QStringList({"ABCPARTS.csv", "ZETA.csv"}));
    // SpeedButton15 opens the selected item, not the ticked ones: only ZETA.csv's full path
    // reaches the shell.
    Control<QListWidget>(*mainWindow, "CheckListBox3")->item(1)->setSelected(true);
    QTest::mouseClick(Control<QToolButton>(*mainWindow, "SpeedButton15"), Qt::LeftButton);
    EXPECT_EQ(shell.opened, QStringList{out.path(QStringLiteral("ZETA.csv"))});
}

TEST_F(MainTables, FolderThatIsNoFolderStopsBeforeTheProgressWindow)
{
    // The path names a folder that does not exist, so the check fails before the progress window
    // opens.
    Control<QLineEdit>(*mainWindow, "Edit1")->setText(out.path(QStringLiteral("missing")));
    QTest::mouseClick(Control<QToolButton>(*mainWindow, "SpeedButton7"), Qt::LeftButton);
    EXPECT_EQ(dialogs.shown, QStringList{"Invalid path to the folder to save files !"});
    EXPECT_FALSE(progressWindow->isVisible());
    EXPECT_TRUE(mainWindow->isEnabled());
}

TEST_F(MainTables, NoBrandTickedEndsAtOnceWithClosePanel)
{
    // With nothing ticked, the run ends at once on its first status, with a total of 0 and no file
    // written.
    exportTables({}, {});
    ASSERT_TRUE(WaitFor([this] { return runEnded(); }, 15000));
    EXPECT_EQ(progressWindow->totalLabel->text(), QStringLiteral("TOTAL PROCESSING BRANDS :: 0"));
    EXPECT_EQ(progressWindow->statusLabel->text(), QStringLiteral("Preparating tables ..."));
    EXPECT_TRUE(QDir(out.path(QString())).isEmpty());
}

TEST_F(MainTables, EscapeAnsweredYesStopsTheRunAndTheStandardErrorReportSaysSo)
{
    // Answers yes to the stop question that Escape raises.
    dialogs.answers = {true};
    // Reaches the real run at its first event pass, as a key pressed during the run does.
    QTimer watch;
    // Polls on every event pass, does nothing until the run has begun, then stops itself and posts
    // one Escape.
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, progressWindow.get(), [&] {
        if (!progressWindow->isRunning())
            return;
        watch.stop();
        QCoreApplication::postEvent(progressWindow.get(),
                                    new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    });
    watch.start();
    exportTables({"A.B.C. Parts", "Zeta"}, {});
    ASSERT_TRUE(WaitFor([this] { return runEnded(); }, 15000));
    ASSERT_TRUE(WaitFor([this] { return dialogs.shown.size() == 2; }));
    // After the yes, the run ends with an error report whose text and title are checked. Nothing
    // was written, and the progress window stays open with the main window disabled.
    EXPECT_EQ(dialogs.shown, QStringList({"Stop export ?", "StopExportData."}));
    EXPECT_EQ(dialogs.icons[1], Dialogs::Icon::Error);
    EXPECT_EQ(dialogs.titles[1], QStringLiteral("CORVINEL"));
    EXPECT_TRUE(QDir(out.path(QString())).isEmpty());
    EXPECT_TRUE(progressWindow->isVisible());
    EXPECT_FALSE(mainWindow->isEnabled());
}

TEST_F(MainTables, FileListMirrorsItsItemsAndTheUsersTicks)
{
    // Two files are written in reverse order of the expected list, so the list shows its own sort
    // order.
    ASSERT_TRUE(out.write(QStringLiteral("b.xlsx"), "x"));
    ASSERT_TRUE(out.write(QStringLiteral("A.xlsx"), "x"));
    mainWindow->refreshFileListClicked();
    EXPECT_EQ(Texts(Control<QListWidget>(*mainWindow, "CheckListBox3")), QStringList({"A.xlsx", "b.xlsx"}));
    Control<QListWidget>(*mainWindow, "CheckListBox3")->item(1)->setCheckState(Qt::Checked);
    EXPECT_EQ(mainWindow->exportFiles->checkedTexts(), QStringList{"b.xlsx"});

    // A refresh clears every check mark; a wrong folder empties the list with its message.
    mainWindow->refreshFileListClicked();
    EXPECT_EQ(Ticks(Control<QListWidget>(*mainWindow, "CheckListBox3")), QList<bool>({false, false}));
    // A path of blanks counts as wrong.
    Control<QLineEdit>(*mainWindow, "Edit1")->setText(QStringLiteral("   "));
    mainWindow->refreshFileListClicked();
    EXPECT_EQ(dialogs.shown, QStringList{"The path to the output folder is empty or wrong !"});
    EXPECT_EQ(Control<QListWidget>(*mainWindow, "CheckListBox3")->count(), 0);

    // Progress lines of the maintenance functions, with sorting off, keep their order.
    mainWindow->exportFiles->setSorted(false);
    mainWindow->exportFiles->add(QStringLiteral("Wait, second ..."));
    mainWindow->exportFiles->add(QStringLiteral("Wait, first ..."));
    EXPECT_EQ(Texts(Control<QListWidget>(*mainWindow, "CheckListBox3")),
              QStringList({"Wait, second ...", "Wait, first ..."}));
    mainWindow->exportFiles->setSorted(true);
    EXPECT_EQ(Texts(Control<QListWidget>(*mainWindow, "CheckListBox3")),
              QStringList({"Wait, first ...", "Wait, second ..."}));
}
