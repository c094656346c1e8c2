/*
 * Checks the main window's designed form and the way the start-up restores and validates the
 * settings file. It also covers the folding panels and their summary titles, the eBay sort choice,
 * the links, the debug log switch and the save at shutdown. Windows are built offline on a
 * temporary folder; startUpOnFirstShow runs the start-up that reads the settings file. Scripted
 * dialogs and a shell recorder capture message boxes and opened addresses so that tests can
 * compare them. Any settings file a test needs is written before the start-up runs.
 */
#include "MainTestSupport.h"

#include "app/MainWidgets.h"
#include "harvest/DebugLog.h"
#include "harvest/SiteTable.h"
#include "settings/SettingsStore.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTableWidget>
#include <QToolButton>

#include <gtest/gtest.h>

#include <optional>

using namespace apptest;

namespace {
// Section holding the main settings in the settings file.
const QString Setting = QStringLiteral("SETTINGDATA");

// Returns the first site row whose eBay sort key equals key, or -1 if no row has that key.
int ebayRow(const QString& key)
{
    for (int i = 0; i < SiteCount; ++i)
        if (EbaySortKey(i) == key)
            return i;
    return -1;
}
// Returns the first row that is not an eBay site, or -1 if every row is one.
int firstPlainRow()
{
    for (int i = 0; i < SiteCount; ++i)
        if (!IsEbaySite(i))
            return i;
    return -1;
}

// Checks the listed rows; each must be a valid row index of the list.
void tick(QListWidget* list, const QList<int>& rows)
{
    for (int r : rows)
        list->item(r)->setCheckState(Qt::Checked);
}

// Appends n user-checkable, unchecked items labelled "item 0" to "item n-1".
void fillList(QListWidget* list, int n)
{
    for (int i = 0; i < n; ++i) {
        auto* item = new QListWidgetItem(QStringLiteral("item %1").arg(i), list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
}
} // namespace

class MainWindowTest : public ::testing::Test
{
protected:
    // Runs the start-up directly without showing the window, unlike the update fixture.
    std::unique_ptr<MainWindow> start()
    {
        auto form = OfflineWindow(OptionsFor(dir));
        form->startUpOnFirstShow();
        return form;
    }
    fixtures::TempDir dir;
    ScriptedDialogs dialogs;
    ShellRecorder shell;
};

TEST_F(MainWindowTest, DesignedLook)
{
    // Constructed without the start-up, so only the designed values show and no settings file is
    // read.
    MainWindow form(OptionsFor(dir));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("CORVINEL"));
    EXPECT_EQ(form.size(), QSize(777, 660));
    // Equal minimum and maximum sizes mean the window cannot be resized.
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
    EXPECT_EQ(Control<QLabel>(form, "StaticText1")->text(), QStringLiteral("Running ..."));
    EXPECT_EQ(Control<QComboBox>(form, "ComboBox2")->count(), SiteCount);
    EXPECT_EQ(Control<QComboBox>(form, "ComboBox2")->itemText(0), SupplierCaption(0));
    EXPECT_EQ(Control<QComboBox>(form, "ComboBox5")->count(), 8);
    EXPECT_EQ(Control<QComboBox>(form, "ComboBox5")->currentText(), QStringLiteral("Best Match"));
    EXPECT_FALSE(Control<QComboBox>(form, "ComboBox5")->isEnabled());
    EXPECT_FALSE(Control<QLabel>(form, "Label28")->isEnabled());
    EXPECT_EQ(Control<QLineEdit>(form, "Edit4")->text(), QStringLiteral("1"));
    EXPECT_EQ(Control<QLineEdit>(form, "Edit7")->text(), QStringLiteral("5"));
    EXPECT_TRUE(Control<QLineEdit>(form, "Edit7")
                    ->toolTip()
                    .contains(QStringLiteral("96"))); // the bound of the threads
    EXPECT_EQ(Control<QLineEdit>(form, "Edit5")->text(), QStringLiteral("1000000"));
    EXPECT_EQ(Control<QComboBox>(form, "ComboBox3")->currentText(), QStringLiteral(";"));
    EXPECT_TRUE(Control<QCheckBox>(form, "CheckBox1")->isChecked());
    EXPECT_TRUE(Control<QCheckBox>(form, "CheckBox2")->isChecked());
    EXPECT_TRUE(Control<QLineEdit>(form, "Edit2")->isReadOnly());
    EXPECT_EQ(Control<QLineEdit>(form, "Edit8")->text(), QStringLiteral("enter number"));
    EXPECT_EQ(Control<QComboBox>(form, "ComboBox4")->currentText(), QStringLiteral("select BRAND"));
    EXPECT_EQ(Control<QToolButton>(form, "SpeedButton7")->text(), QStringLiteral("   EXPORT TABLES ..."));
    EXPECT_EQ(
        Control<QToolButton>(form, "SpeedButton8")->toolTip(),
        QStringLiteral("SELECT / UNCHECK POSITIONS IN LIST OPEN PANEL : \"BRANDS\" OR \"TRADE GROUPS\""));
    EXPECT_EQ(Control<QAction>(form, "Action1")->shortcut(), QKeySequence(QStringLiteral("Ctrl+M")));
    // The comparison grid: a header and one empty row.
    ASSERT_EQ(Control<QTableWidget>(form, "StringGrid1")->columnCount(), 5);
    // The grid starts with a header row and one empty data row.
    EXPECT_EQ(Control<QTableWidget>(form, "StringGrid1")->rowCount(), 1);
    const QStringList headers = {"price", "SUPPLIER", "manufacturer", "reference", "name"};
    const int widths[] = {75, 160, 100, 150, 300};
    for (int c = 0; c < 5; ++c) {
        EXPECT_EQ(Control<QTableWidget>(form, "StringGrid1")->horizontalHeaderItem(c)->text(), headers[c]);
        EXPECT_EQ(Control<QTableWidget>(form, "StringGrid1")->columnWidth(c), widths[c]);
    }
    // Panels as designed: settings open, BRANDS open, the others closed.
    EXPECT_EQ(Control<QToolButton>(form, "SpeedButton4")->text(), QStringLiteral("-"));
    // Open settings panels have these designed heights; folded ones shrink to 41 at start-up.
    EXPECT_EQ(form.settingDataPanel()->panelHeight(), 220);
    EXPECT_EQ(form.exportSettingsPanel()->panelHeight(), 185);
    EXPECT_EQ(Control<QToolButton>(form, "SpeedButton1")->text(), QStringLiteral("-"));
    for (QToolButton* b :
         {Control<QToolButton>(form, "SpeedButton11"), Control<QToolButton>(form, "SpeedButton10"),
          Control<QToolButton>(form, "SpeedButton2"), Control<QToolButton>(form, "SpeedButton20")})
        EXPECT_EQ(b->text(), QStringLiteral("+"));
}

TEST_F(MainWindowTest, NoSettingsFileGivesEveryDefaultAndCreatesTheFile)
{
    auto form = start();
    // The start-up creates the settings file when it is missing.
    EXPECT_TRUE(dir.exists(QStringLiteral("Tesmarin.ini")));
    EXPECT_EQ(Control<QLineEdit>(*form, "Edit1")->text(), QString());
    EXPECT_EQ(Control<QLineEdit>(*form, "Edit4")->text(), QStringLiteral("1"));
    EXPECT_EQ(Control<QLineEdit>(*form, "Edit7")->text(), QStringLiteral("5"));
    EXPECT_EQ(Control<QLineEdit>(*form, "Edit5")->text(), QStringLiteral("1000000"));
    EXPECT_EQ(Control<QComboBox>(*form, "ComboBox3")->currentIndex(), 0);
    EXPECT_EQ(Control<QComboBox>(*form, "ComboBox2")->currentIndex(), 0);
    EXPECT_TRUE(Control<QCheckBox>(*form, "CheckBox1")->isChecked());
    EXPECT_TRUE(Control<QCheckBox>(*form, "CheckBox2")->isChecked());
    // A start with defaults raises no dialog.
    EXPECT_TRUE(dialogs.shown.isEmpty()) << qPrintable(dialogs.shown.join('|'));
}

TEST_F(MainWindowTest, StoredValuesAreCheckedAtStartUp)
{
    // Each case pairs stored factor and row-limit text with what the fields show: "abc" and an
    // empty factor fall back to 1, while "1e6" and "12abc" both show 1000000. "0x10", "-5", "1,25"
    // and "1.25" pass unchanged.
    const struct
    {
        QByteArray factor, maxRows;
        QString wantFactor, wantMaxRows;
    } cases[] = {
        {"1,25", "500", "1,25", "500"}, {"1.25", "0x10", "1.25", "0x10"}, {"abc", "1e6", "1", "1000000"},
        {"", "12abc", "1", "1000000"},  {"2", "-5", "2", "-5"},
    };
    for (const auto& c : cases) {
        // Each case rewrites the file and starts a fresh window, so no case sees an earlier one's
        // values.
        EXPECT_TRUE(dir.write(QStringLiteral("Tesmarin.ini"),
                              Ini("[SETTINGDATA]\nValueFactor=" + c.factor + "\nCSV_MaxRows=" + c.maxRows +
                                  "\nColThreads=zz\n")));
        auto form = start();
        EXPECT_EQ(Control<QLineEdit>(*form, "Edit4")->text(), c.wantFactor) << c.factor.constData();
        EXPECT_EQ(Control<QLineEdit>(*form, "Edit5")->text(), c.wantMaxRows) << c.maxRows.constData();
        EXPECT_EQ(Control<QLineEdit>(*form, "Edit7")->text(),
                  QStringLiteral("zz")); // threads are not checked here
    }
}

TEST_F(MainWindowTest, StoredControlValuesAreRestored)
{
    // Separator index 2 selects TAB, a zero unchecks CheckBox1, and "yes" is not a number, so
    // CheckBox2 keeps its checked default.
    ASSERT_TRUE(dir.write(QStringLiteral("Tesmarin.ini"),
                          Ini("[SETTINGDATA]\nFolderForFiles=D:\\work\nVerData=12/3\nCSV_Separator=2\n"
                              "CSV_EditZeroPrice=0\nCleanListForComparePrice=yes\nActiveSupplier=5\n")));
    auto form = start();
    EXPECT_EQ(Control<QLineEdit>(*form, "Edit1")->text(), QStringLiteral("D:\\work"));
    EXPECT_EQ(Control<QLineEdit>(*form, "Edit2")->text(), QStringLiteral("12/3"));
    EXPECT_EQ(Control<QComboBox>(*form, "ComboBox3")->currentText(), QStringLiteral("TAB"));
    EXPECT_FALSE(Control<QCheckBox>(*form, "CheckBox1")->isChecked());
    EXPECT_TRUE(Control<QCheckBox>(*form, "CheckBox2")->isChecked()); // not a number: the default
    EXPECT_EQ(Control<QComboBox>(*form, "ComboBox2")->currentIndex(), 5);
}

TEST_F(MainWindowTest, SupplierOutsideTheListSelectsNone)
{
    // A supplier index of 96 and a separator index of 7 lie beyond their lists, so both combo
    // boxes select nothing.
    ASSERT_TRUE(dir.write(QStringLiteral("Tesmarin.ini"),
                          Ini("[SETTINGDATA]\nActiveSupplier=96\nCSV_Separator=7\n")));
    auto form = start();
    EXPECT_EQ(Control<QComboBox>(*form, "ComboBox2")->currentIndex(), -1);
    EXPECT_FALSE(Control<QComboBox>(*form, "ComboBox5")->isEnabled());
    EXPECT_EQ(Control<QComboBox>(*form, "ComboBox3")->currentIndex(), -1);
    // With no supplier selected, the home page button opens no http address.
    form->openSupplierHomePageClicked();
    EXPECT_TRUE(shell.opened.filter(QStringLiteral("http")).isEmpty());
}

TEST_F(MainWindowTest, StoredEbaySupplierRestoresItsSortChoice)
{
    const int coUk = ebayRow(QStringLiteral("SotfForEbayCoUk"));
    const int de = ebayRow(QStringLiteral("SotfForEbayDe"));
    ASSERT_GE(coUk, 0);
    // Sort index 3 for the co.uk site is restored at start-up; index 6 for the de site is only
    // shown after switching to it.
    ASSERT_TRUE(dir.write(QStringLiteral("Tesmarin.ini"),
                          Ini("[SETTINGDATA]\nActiveSupplier=" + QByteArray::number(coUk) +
                              "\n[SettForEbaySite]\nSotfForEbayCoUk=3\nSotfForEbayDe=6\n")));
    auto form = start();
    EXPECT_TRUE(Control<QComboBox>(*form, "ComboBox5")->isEnabled());
    EXPECT_TRUE(Control<QLabel>(*form, "Label28")->isEnabled());
    EXPECT_EQ(Control<QComboBox>(*form, "ComboBox5")->currentText(), QStringLiteral("Price: Lowest First"));

    // Another eBay site shows its own choice; a plain shop disables the sort list.
    Control<QComboBox>(*form, "ComboBox2")->setCurrentIndex(de);
    // The handler is invoked directly after the index change to apply the newly chosen supplier.
    form->supplierChanged();
    EXPECT_EQ(Control<QComboBox>(*form, "ComboBox5")->currentIndex(), 6);
    Control<QComboBox>(*form, "ComboBox2")->setCurrentIndex(firstPlainRow());
    form->supplierChanged();
    EXPECT_FALSE(Control<QComboBox>(*form, "ComboBox5")->isEnabled());
    EXPECT_FALSE(Control<QLabel>(*form, "Label28")->isEnabled());
}

TEST_F(MainWindowTest, PlainStoredSupplierLeavesTheSortListDisabled)
{
    ASSERT_TRUE(dir.write(QStringLiteral("Tesmarin.ini"), Ini("[SETTINGDATA]\nActiveSupplier=" +
                                                              QByteArray::number(firstPlainRow()) + "\n")));
    auto form = start();
    EXPECT_FALSE(Control<QComboBox>(*form, "ComboBox5")->isEnabled());
    EXPECT_FALSE(Control<QLabel>(*form, "Label28")->isEnabled());
}

TEST_F(MainWindowTest, SortChoiceIsStoredAtOnceForItsEbaySiteOnly)
{
    auto form = start();
    const int it = ebayRow(QStringLiteral("SotfForEbayIt"));
    Control<QComboBox>(*form, "ComboBox2")->setCurrentIndex(it);
    form->supplierChanged();
    // Index 4 is chosen for the it site; the handler writes it to the settings file at once, under
    // that site's key only.
    Control<QComboBox>(*form, "ComboBox5")->setCurrentIndex(4);
    form->ebaySortChosen();
    {
        SettingsStore store(dir.path(QStringLiteral("Tesmarin.ini")));
        EXPECT_EQ(store.ReadInteger(QStringLiteral("SettForEbaySite"), QStringLiteral("SotfForEbayIt"), -1),
                  4);
        EXPECT_FALSE(store.ValueExists(QStringLiteral("SettForEbaySite"), QStringLiteral("SotfForEbayDe")));
    }
    // The same choice shows in the site's template as _sop=3.
    EXPECT_TRUE(SiteTemplate(it, dir.folder()).contains(QStringLiteral("&_sop=3<")));

    // A plain shop writes nothing.
    const QByteArray before = dir.read(QStringLiteral("Tesmarin.ini"));
    Control<QComboBox>(*form, "ComboBox2")->setCurrentIndex(firstPlainRow());
    form->ebaySortChosen();
    EXPECT_EQ(dir.read(QStringLiteral("Tesmarin.ini")), before);
}

TEST_F(MainWindowTest, HomePageButtonOpensTheChosenShop)
{
    auto form = start();
    shell.opened.clear();
    // Row 7 must open exactly that row's home page, built for the data folder.
    Control<QComboBox>(*form, "ComboBox2")->setCurrentIndex(7);
    form->openSupplierHomePageClicked();
    ASSERT_EQ(shell.opened.size(), 1);
    EXPECT_EQ(shell.opened[0], SiteHomePage(7, dir.folder()));
}

TEST_F(MainWindowTest, CaptionIsExtendedOnce)
{
    MainOptions options = OptionsFor(dir);
    options.programVersion = QStringLiteral("1.4.2");
    MainWindow form(options);
    // The second call below leaves the title as the first call made it.
    form.extendCaptionOnActivation();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("CORVINEL ver [1.4.2] - created by Halvemark"));
    EXPECT_EQ(form.programVersionText, QStringLiteral("1.4.2"));
    form.extendCaptionOnActivation();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("CORVINEL ver [1.4.2] - created by Halvemark"));
}

// With settings stored, the start-up folds both settings panels to 41 pixels and puts a summary in
// their titles.
TEST_F(MainWindowTest, StartUpFoldsTheSettingsPanelsWithTheirSummaries)
{
    ASSERT_TRUE(dir.write(QStringLiteral("Tesmarin.ini"),
                          Ini("[SETTINGDATA]\nFolderForFiles=D:\\work\nVerData=12/3\nValueFactor=1,5\n")));
    auto form = start();
    EXPECT_EQ(Control<QToolButton>(*form, "SpeedButton4")->text(), QStringLiteral("+"));
    EXPECT_EQ(Control<QToolButton>(*form, "SpeedButton6")->text(), QStringLiteral("+"));
    EXPECT_EQ(form->settingDataPanel()->panelHeight(), 41);
    EXPECT_EQ(form->exportSettingsPanel()->panelHeight(), 41);
    // The summary joins the folder, an empty middle part and the version data with " | ".
    EXPECT_EQ(Control<QLabel>(*form, "Label6")->text(),
              QStringLiteral("SETTING DATA :: D:\\work |  | ver.data 12/3"));
    EXPECT_EQ(Control<QLabel>(*form, "Label12")->text(),
              QStringLiteral("EXPORT PRICES :: ") + SupplierCaption(0) + " | factor 1,5");
    // BRANDS open, the rest closed, the trade group count shown.
    const int work = form->workAreaHeight();
    EXPECT_EQ(form->listPanel(PanelFolding::Brands)->panelHeight(), work - 202);
    EXPECT_EQ(Control<QListWidget>(*form, "CheckListBox1")->height(), work - 252);
    EXPECT_EQ(Control<QLabel>(*form, "Label13")->text(), QStringLiteral("TRADE GROUPS [0]"));
    EXPECT_EQ(Control<QLabel>(*form, "Label1")->text(), QStringLiteral("BRANDS"));

    // Opening a settings panel shrinks the work area, the open list panel and its list with it.
    form->foldSettingDataClicked();
    EXPECT_EQ(Control<QLabel>(*form, "Label6")->text(), QStringLiteral("SETTING DATA"));
    EXPECT_EQ(form->settingDataPanel()->panelHeight(), 220);
    EXPECT_EQ(form->workAreaHeight(), work - 179);
    EXPECT_EQ(form->listPanel(PanelFolding::Brands)->panelHeight(), work - 179 - 202);
    EXPECT_EQ(Control<QListWidget>(*form, "CheckListBox1")->height(), work - 179 - 252);
    // The summary is built from the controls at the moment the panel closes.
    Control<QLineEdit>(*form, "Edit1")->setText(QStringLiteral("E:\\other"));
    // Closing it rebuilds the summary from the edited folder field and gives the 179 pixels back.
    form->foldSettingDataClicked();
    EXPECT_EQ(Control<QLabel>(*form, "Label6")->text(),
              QStringLiteral("SETTING DATA :: E:\\other |  | ver.data 12/3"));
    EXPECT_EQ(form->workAreaHeight(), work);
}

TEST_F(MainWindowTest, ListPanelsFoldOneAtATime)
{
    auto form = start();
    fillList(Control<QListWidget>(*form, "CheckListBox1"), 5);
    // Three of five brands ticked, which shows as "[3]" in the title once BRANDS is folded.
    tick(Control<QListWidget>(*form, "CheckListBox1"), {0, 2, 4});
    const int work = form->workAreaHeight();

    // Opening one list panel folds the one that was open and hides its list.
    form->foldComparePricesClicked(); // open COMPARE PRICES while BRANDS is open
    EXPECT_EQ(Control<QToolButton>(*form, "SpeedButton1")->text(), QStringLiteral("+"));
    EXPECT_EQ(Control<QToolButton>(*form, "SpeedButton20")->text(), QStringLiteral("-"));
    EXPECT_EQ(Control<QLabel>(*form, "Label1")->text(), QStringLiteral("BRANDS [3]"));
    EXPECT_EQ(form->listPanel(PanelFolding::ComparePrices)->panelHeight(), work - 202);
    EXPECT_EQ(form->listPanel(PanelFolding::ComparePrices)->innerPart()->height(), work - 252);
    EXPECT_FALSE(form->listPanel(PanelFolding::ComparePrices)->innerPart()->isHidden());
    EXPECT_TRUE(Control<QListWidget>(*form, "CheckListBox1")->isHidden());
    for (auto p : {PanelFolding::Brands, PanelFolding::TradeGroups, PanelFolding::PreparationTables,
                   PanelFolding::ExportPrices})
        EXPECT_EQ(form->listPanel(p)->panelHeight(), 41);
    // Panels stack from the top of the work area.
    EXPECT_EQ(form->listPanel(PanelFolding::ComparePrices)->y(), 4 * 41);

    // Clicking the open panel folds it, so every list panel is 41 pixels high.
    form->foldComparePricesClicked(); // close it: none open
    for (int p = 0; p < PanelFolding::ListPanelCount; ++p)
        EXPECT_EQ(form->listPanel(PanelFolding::ListPanel(p))->panelHeight(), 41);
    EXPECT_TRUE(form->listPanel(PanelFolding::ComparePrices)->innerPart()->isHidden());

    form->foldBrandsClicked(); // reopening BRANDS shows its plain title
    EXPECT_EQ(Control<QLabel>(*form, "Label1")->text(), QStringLiteral("BRANDS"));
    EXPECT_FALSE(Control<QListWidget>(*form, "CheckListBox1")->isHidden());

    // Opening PREPARATION TABLES folds BRANDS, whose title gets its count again; EXPORT PRICES
    // then folds PREPARATION TABLES in turn.
    form->foldPreparationTablesClicked(); // PREPARATION TABLES: the brand count is there for the export
    EXPECT_EQ(Control<QLabel>(*form, "Label1")->text(), QStringLiteral("BRANDS [3]"));
    EXPECT_EQ(form->listPanel(PanelFolding::PreparationTables)->panelHeight(), work - 202);
    form->foldExportPricesClicked();
    EXPECT_EQ(form->listPanel(PanelFolding::ExportPrices)->innerPart()->height(), work - 252);
    EXPECT_EQ(form->listPanel(PanelFolding::PreparationTables)->panelHeight(), 41);
}

TEST_F(MainWindowTest, TickAllWorksOnTheOpenList)
{
    auto form = start();
    fillList(Control<QListWidget>(*form, "CheckListBox1"), 3);
    fillList(Control<QListWidget>(*form, "CheckListBox2"), 6);
    // Items 1 and 4 of the trade groups are checked beforehand.
    Control<QListWidget>(*form, "CheckListBox2")->item(4)->setCheckState(Qt::Checked);
    Control<QListWidget>(*form, "CheckListBox2")->item(1)->setCheckState(Qt::Checked);

    form->foldTradeGroupsClicked(); // TRADE GROUPS open
    // The current item is the reference: item 4 is checked, so the first click unchecks all six
    // and the second checks them all again.
    Control<QListWidget>(*form, "CheckListBox2")->setCurrentRow(4);
    form->tickAllInListClicked();
    EXPECT_EQ(Ticks(Control<QListWidget>(*form, "CheckListBox2")), QList<bool>(6, false));
    form->tickAllInListClicked();
    EXPECT_EQ(Ticks(Control<QListWidget>(*form, "CheckListBox2")), QList<bool>(6, true));
    // The closed BRANDS list stays untouched, and tick-all does not change the panel titles.
    EXPECT_EQ(Ticks(Control<QListWidget>(*form, "CheckListBox1")), QList<bool>(3, false));
    EXPECT_EQ(Control<QLabel>(*form, "Label13")->text(), QStringLiteral("TRADE GROUPS")); // titles untouched

    // With no list panel open, tick-all changes nothing; folding TRADE GROUPS puts its count of 6
    // in its title.
    form->foldTradeGroupsClicked(); // nothing open: nothing changes
    form->tickAllInListClicked();
    EXPECT_EQ(Ticks(Control<QListWidget>(*form, "CheckListBox1")), QList<bool>(3, false));
    EXPECT_EQ(Ticks(Control<QListWidget>(*form, "CheckListBox2")), QList<bool>(6, true));
    EXPECT_EQ(Control<QLabel>(*form, "Label13")->text(), QStringLiteral("TRADE GROUPS [6]"));

    // With no current row, the first item is the reference; it is unchecked, so every item gets
    // checked.
    form->foldBrandsClicked(); // BRANDS open, no selection: the first item is the reference
    Control<QListWidget>(*form, "CheckListBox1")->setCurrentRow(-1);
    form->tickAllInListClicked();
    EXPECT_EQ(Ticks(Control<QListWidget>(*form, "CheckListBox1")), QList<bool>(3, true));
}

TEST_F(MainWindowTest, ExplainButtonsKeepTheirTrailingBlank)
{
    MainWindow form(OptionsFor(dir));
    form.explainThreadsClicked();
    form.explainFactorClicked();
    // The messages keep their final blank.
    EXPECT_EQ(
        dialogs.shown,
        QStringList({"Number of threads that will run for determining the price for the specified parts. ",
                     "Factor, on which will be multiplied all obtained prices. "}));
}

// The first start writes the help file and opens it once; a later start with the file present
// neither overwrites it nor opens it again.
TEST_F(MainWindowTest, HelpFileIsWrittenAtStartUpOnlyWhenMissing)
{
    auto form = start();
    EXPECT_TRUE(dir.exists(QStringLiteral("help.txt")));
    EXPECT_EQ(shell.opened.filter(QStringLiteral("help.txt")).size(), 1);

    ASSERT_TRUE(dir.write(QStringLiteral("help.txt"), "kept"));
    auto second = start();
    EXPECT_EQ(dir.read(QStringLiteral("help.txt")), QByteArray("kept"));
    EXPECT_EQ(shell.opened.filter(QStringLiteral("help.txt")).size(), 1);
}

// The order link opens a mailto address, and the version history address is built from updateHost.
TEST_F(MainWindowTest, LinksOpenMailAndHistory)
{
    MainOptions options = OptionsFor(dir);
    options.updateHost = QStringLiteral("updates.example.org");
    MainWindow form(options);
    form.orderExportLinkClicked();
    form.versionHistoryLinkClicked();
    ASSERT_EQ(shell.opened.size(), 2);
    EXPECT_TRUE(shell.opened[0].startsWith(QStringLiteral("mailto:")));
    EXPECT_EQ(shell.opened[1],
              QStringLiteral("http://updates.example.org/download/versionhistoryforargentleaf.txt"));
}

// The action toggles the debug mode, which is not bound to this window, so the test ends with it
// off; the log file exists afterwards.
TEST_F(MainWindowTest, CtrlMSwitchesTheDebugLog)
{
    MainWindow form(OptionsFor(dir));
    EXPECT_FALSE(DebugModeOn());
    Control<QAction>(form, "Action1")->trigger();
    EXPECT_TRUE(DebugModeOn());
    Control<QAction>(form, "Action1")->trigger();
    EXPECT_FALSE(DebugModeOn());
    EXPECT_TRUE(dir.exists(QStringLiteral("Debugg.log")));
}

// Existing keys and other sections are kept in place, and the written keys follow in a fixed order
// after the keys already present.
TEST_F(MainWindowTest, ShutdownWritesEverySettingInOrder)
{
    ASSERT_TRUE(dir.write(QStringLiteral("Tesmarin.ini"),
                          Ini("[SETTINGDATA]\nCheckListForCompare=[1][5]\nUnknown=kept\n\n[Other]\nx=1\n")));
    auto form = start();
    Control<QLineEdit>(*form, "Edit1")->setText(QStringLiteral("D:\\work"));
    Control<QLineEdit>(*form, "Edit4")->setText(QStringLiteral("not checked"));
    Control<QLineEdit>(*form, "Edit7")->setText(QStringLiteral("7"));
    Control<QLineEdit>(*form, "Edit5")->setText(QStringLiteral("20"));
    // "|" is not in the separator list, so the saved index is -1.
    Control<QComboBox>(*form, "ComboBox3")->setEditText(QStringLiteral("|"));
    Control<QCheckBox>(*form, "CheckBox1")->setChecked(false);
    Control<QComboBox>(*form, "ComboBox2")->setCurrentIndex(3);
    // The factor is saved unchecked, VerData is empty, and CheckBox2's checked default is saved as
    // 1.
    ASSERT_TRUE(form->saveBeforeClose());
    EXPECT_EQ(QString::fromUtf8(dir.read(QStringLiteral("Tesmarin.ini"))),
              QString::fromUtf8(Ini("[SETTINGDATA]\n"
                                    "CheckListForCompare=[1][5]\n"
                                    "Unknown=kept\n"
                                    "FolderForFiles=D:\\work\n"
                                    "VerData=\n"
                                    "ActiveSupplier=3\n"
                                    "ValueFactor=not checked\n"
                                    "ColThreads=7\n"
                                    "CSV_MaxRows=20\n"
                                    "CSV_Separator=-1\n"
                                    "CSV_EditZeroPrice=0\n"
                                    "CleanListForComparePrice=1\n"
                                    "\n"
                                    "[Other]\n"
                                    "x=1\n"
                                    "\n")));
    EXPECT_EQ(form->statusText(), QStringLiteral("Wait, saving settings ..."));
}

TEST_F(MainWindowTest, FailedSaveShowsTheErrorAndKeepsTheWindowOpen)
{
    auto form = start();
    form->show();
    const QByteArray before = dir.read(QStringLiteral("Tesmarin.ini"));
    Control<QLineEdit>(*form, "Edit1")
        ->setText(QStringLiteral("a folder name long enough to need more room"));
    dialogs.clear();
    {
        // Inside this scope writes are capped at 8 bytes, too few for the save, so closing fails.
        fixtures::FileSizeLimit limit(8);
        EXPECT_FALSE(form->close());
    }
    EXPECT_TRUE(form->isVisible());
    ASSERT_EQ(dialogs.shown.size(), 1);
    // A single error dialog titled with the window caption, and the file keeps its bytes from
    // before the close.
    EXPECT_EQ(dialogs.icons[0], Dialogs::Icon::Error);
    EXPECT_EQ(dialogs.titles[0], QStringLiteral("CORVINEL"));
    EXPECT_EQ(dir.read(QStringLiteral("Tesmarin.ini")), before);
    // Once the disk has room again, closing works.
    dialogs.clear();
    // Once the limit's scope has ended, the same close succeeds without a dialog and saves the
    // long folder name.
    EXPECT_TRUE(form->close());
    EXPECT_TRUE(dialogs.shown.isEmpty()) << qPrintable(dialogs.shown.join(QLatin1Char('|')));
    EXPECT_TRUE(SettingsStore(dir.path(QStringLiteral("Tesmarin.ini")))
                    .ReadString(Setting, QStringLiteral("FolderForFiles"), QString())
                    .startsWith(QStringLiteral("a folder")));
}

// Saving before the start-up has read the settings leaves the file byte for byte as it was.
TEST_F(MainWindowTest, ClosingBeforeTheStartUpKeepsTheStoredSettings)
{
    ASSERT_TRUE(dir.write(QStringLiteral("Tesmarin.ini"), Ini("[SETTINGDATA]\nFolderForFiles=D:\\mine\n")));
    const QByteArray before = dir.read(QStringLiteral("Tesmarin.ini"));
    auto form = OfflineWindow(OptionsFor(dir));
    EXPECT_TRUE(form->saveBeforeClose());
    EXPECT_EQ(dir.read(QStringLiteral("Tesmarin.ini")), before);
}

// Offline, the start-up reports the lost connection first and last, with exactly one "Running ..."
// in between, and shows no dialog.
TEST_F(MainWindowTest, ServerUnreachableStatusTexts)
{
    auto form = OfflineWindow(OptionsFor(dir));
    QStringList texts;
    QObject::connect(form.get(), &MainWindow::statusTextChanged, [&](const QString& t) { texts << t; });
    form->startUpOnFirstShow();
    EXPECT_EQ(texts.first(), QStringLiteral("No internet connection !"));
    EXPECT_EQ(texts.filter(QStringLiteral("Running ...")).size(), 1);
    EXPECT_EQ(texts.last(), QStringLiteral("No internet connection !"));
    EXPECT_LT(texts.indexOf(QStringLiteral("Running ...")), texts.size() - 1);
    EXPECT_EQ(form->statusText(), QStringLiteral("No internet connection !"));
    EXPECT_TRUE(dialogs.shown.isEmpty()) << qPrintable(dialogs.shown.join('|'));
}

TEST_F(MainWindowTest, FirstActivationChecksForARelease)
{
    const QByteArray path = "/download/versionhistoryforargentleaf.txt";
    fixtures::HttpReply errorPage =
        fixtures::HttpReply::ok("<html>\r\n\"CORVINEL\" 9.9.9 released\r\n</html>\r\n");
    errorPage.status = 503;
    errorPage.reason = "Service Unavailable";
    // A newer release opens the history and asks the update question; the same version does
    // nothing; a 503 page is ignored even though its body names a newer release.
    const struct
    {
        fixtures::HttpReply reply;
        bool opensHistory;
    } cases[] = {
        {fixtures::HttpReply::ok("\"CORVINEL\" 1.4.3 released\r\n- fixes\r\n", "text/plain"), true},
        {fixtures::HttpReply::ok("\"CORVINEL\" 1.4.2 released\r\n- fixes\r\n", "text/plain"), false},
        {errorPage, false},
    };
    for (const auto& c : cases) {
        // A fresh server for each case, so the request count of 1 belongs to that case alone.
        fixtures::TestHttpServer server;
        server.route(path, c.reply);
        MainOptions options = OptionsFor(dir);
        options.releaseCheck = true;
        options.releaseDeadline = std::chrono::seconds(5);
        options.programVersion = QStringLiteral("1.4.2");
        options.updateHost = QStringLiteral("127.0.0.1:%1").arg(server.port());
        MainWindow form(options);
        shell.opened.clear();
        form.extendCaptionOnActivation();
        form.extendCaptionOnActivation(); // the check runs once
        EXPECT_EQ(server.requestCount(), 1);
        const QStringList want =
            c.opensHistory ? QStringList{server.url(QString::fromLatin1(path))} : QStringList{};
        // The reply body is printed on failure to tell the cases apart.
        EXPECT_EQ(shell.opened, want) << c.reply.body.constData();
        // A new release offers the update (answered No here).
        EXPECT_EQ(dialogs.shown, c.opensHistory ? QStringList{UpdateQuestion()} : QStringList{});
        dialogs.clear();
    }
}

// Closing while the start-up is reporting must be refused at first; the window then closes on its
// own once the start-up has finished.
TEST_F(MainWindowTest, CloseDuringTheStartUpWaitsForItsEnd)
{
    auto form = OfflineWindow(OptionsFor(dir));
    std::optional<bool> closedAtOnce;
    QStringList texts;
    QObject::connect(form.get(), &MainWindow::statusTextChanged, [&](const QString& t) {
        texts << t;
        if (!closedAtOnce)
            closedAtOnce = form->close(); // the user closes while the first connect reports
    });
    form->show();
    QElapsedTimer timer;
    timer.start();
    // Processes events for at most 30 seconds until the deferred close hides the window.
    while (form->isVisible() && timer.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_TRUE(closedAtOnce.has_value());
    EXPECT_FALSE(*closedAtOnce);
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(form->startupDone());
    // The shutdown ran after the start-up and saved what it restored.
    EXPECT_EQ(texts.last(), QStringLiteral("Wait, saving settings ..."));
    // The shutdown saved the default row limit that the start-up had restored.
    EXPECT_EQ(SettingsStore(dir.path(QStringLiteral("Tesmarin.ini")))
                  .ReadString(Setting, QStringLiteral("CSV_MaxRows"), QString()),
              QStringLiteral("1000000"));
}
