// The comparison supplier list and the wait window with the main window as their owner, and the
// grid's clean button.
#include "MainTestSupport.h"

#include "compare/CompareSupplierListWindow.h"
#include "compare/CompareWaitWindow.h"
#include "compare/ComparisonRun.h"
#include "harvest/SiteTable.h"
#include "settings/SettingsStore.h"

#include <QListWidget>
#include <QTableWidget>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace apptest;

namespace {
// Settings section and key under which the supplier list keeps its ticks, as bracketed row numbers
// such as "[2][5]", the form these tests write and read back.
const QString Section = QStringLiteral("SETTINGDATA");
const QString Key = QStringLiteral("CheckListForCompare");

// Builds an expected tick list of SiteCount entries that is true only at the given rows, e.g.
// only({0, 5, 12}) is true at indexes 0, 5 and 12. Each row must lie in 0..SiteCount-1.
QList<bool> only(std::initializer_list<int> rows)
{
    QList<bool> ticks(SiteCount, false);
    for (const int r : rows)
        ticks[r] = true;
    return ticks;
}
} // namespace

// The secondary windows are declared after mainWindow, so they are destroyed before the main
// window that owns them.
class CompareWindows : public ::testing::Test
{
protected:
    // No start-up: nothing here needs the catalogue, and the windows are made as the program makes them.
    void create()
    {
        // Call only after writing the settings file, because the main window and the supplier list
        // read it here.
        mainWindow = std::make_unique<MainWindow>(OptionsFor(dir));
        supplierWindow = std::make_unique<CompareSupplierListWindow>(mainWindow.get());
        // Fills the list from the main window's captions and loads the stored ticks from the
        // folder. The window stays hidden.
        supplierWindow->fillSuppliers(mainWindow->supplierCaptions(), dir.folder());
        waitWindow = std::make_unique<CompareWaitWindow>(mainWindow.get());
        // Hands both windows to the compare panel, which the tests then drive to show and close
        // them.
        mainWindow->comparePanel().setCompareWindows(supplierWindow.get(), waitWindow.get());
    }
    QString stored() const
    {
        return SettingsStore(SettingsFilePath(dir.folder()))
            .ReadString(Section, Key, QStringLiteral("<none>"));
    }

    fixtures::TempDir dir;
    ScriptedDialogs dialogs;
    std::unique_ptr<MainWindow> mainWindow;
    std::unique_ptr<CompareSupplierListWindow> supplierWindow;
    std::unique_ptr<CompareWaitWindow> waitWindow;
};

// Text outside brackets is skipped and out-of-range numbers give no tick, so "x[0]y
// [5][12]z[200][-1]" ticks rows 0, 5 and 12 only.
TEST_F(CompareWindows, ListHoldsTheSuppliersWithTheStoredTicks)
{
    ASSERT_TRUE(dir.write(QStringLiteral("Tesmarin.ini"),
                          Ini("[SETTINGDATA]\nCheckListForCompare=x[0]y [5][12]z[200][-1]\n")));
    create();
    EXPECT_EQ(Texts(supplierWindow->supplierList), SupplierCaptions());
    EXPECT_EQ(supplierWindow->ticks(), only({0, 5, 12}));
    EXPECT_FALSE(supplierWindow->isVisible());
}

TEST_F(CompareWindows, ShownListDisablesTheMainWindowAndEveryCloseStoresTheTicks)
{
    ASSERT_TRUE(dir.write(QStringLiteral("Tesmarin.ini"),
                          Ini("[SETTINGDATA]\nValueFactor=2,5\nCheckListForCompare=[2][5]\n")));
    create();

    // The list acts like a modal window: the main window is disabled while the list itself stays
    // usable.
    Control<QToolButton>(*mainWindow, "SpeedButton22")->click();
    ASSERT_TRUE(supplierWindow->isVisible());
    EXPECT_FALSE(mainWindow->isEnabled());
    EXPECT_TRUE(supplierWindow->isEnabled()) << "the list must stay usable over the disabled main window";
    EXPECT_TRUE(supplierWindow->toggleAllButton->isEnabled());

    // Toggle all from the selected item: ticked item 2 unticks everything, then ticks everything.
    supplierWindow->supplierList->setCurrentRow(2);
    // Row 2 is current and ticked (stored "[2]"), so the first click unticks every row. Row 2 is
    // then unticked, so the second click ticks every row.
    supplierWindow->toggleAllButton->click();
    EXPECT_EQ(supplierWindow->ticks(), QList<bool>(SiteCount, false));
    supplierWindow->toggleAllButton->click();
    EXPECT_EQ(supplierWindow->ticks(), QList<bool>(SiteCount, true));

    // The close button hides the list, enables the main window again and writes every ticked row,
    // here "[0][1]...[SiteCount-1]".
    supplierWindow->closeButton->click();
    EXPECT_FALSE(supplierWindow->isVisible());
    EXPECT_TRUE(mainWindow->isEnabled());
    QString all;
    for (int i = 0; i < SiteCount; ++i)
        all += QStringLiteral("[%1]").arg(i);
    EXPECT_EQ(stored(), all);
    EXPECT_EQ(SettingsStore(SettingsFilePath(dir.folder())).ReadString(Section, "ValueFactor", ""),
              QStringLiteral("2,5"))
        << "other keys stay as they were";

    // Any close stores; no selection takes item 0 as the reference, also while another row is
    // current without being selected.
    mainWindow->comparePanel().showSupplierListClicked();
    // Row 0 is unticked and row 2 is current but not selected, so the toggle takes row 0 as
    // reference and ticks all. The second toggle finds row 0 ticked and unticks all.
    supplierWindow->setTicked(0, false);
    supplierWindow->supplierList->setCurrentRow(2);
    supplierWindow->supplierList->clearSelection();
    supplierWindow->toggleAllClicked();
    EXPECT_EQ(supplierWindow->ticks(), QList<bool>(SiteCount, true)) << "item 0 (unticked) is the reference";
    supplierWindow->toggleAllClicked();
    // Closing through close() also stores, here an empty value, which stored() tells apart from a
    // missing key.
    supplierWindow->close();
    EXPECT_TRUE(mainWindow->isEnabled());
    EXPECT_EQ(stored(), QString());

    // Ticks survive hiding in memory, and a new list reads what was stored.
    supplierWindow->setTicked(40, true);
    // A tick set while the list is hidden is kept in memory and written by the next close. A fresh
    // list then reads row 40 only.
    mainWindow->comparePanel().showSupplierListClicked();
    supplierWindow->close();
    CompareSupplierListWindow again(mainWindow.get());
    again.fillSuppliers(mainWindow->supplierCaptions(), dir.folder());
    EXPECT_EQ(again.ticks(), only({40}));
}

TEST_F(CompareWindows, FailedSaveIsReportedAndTheListStillCloses)
{
    const QByteArray before = Ini("[SETTINGDATA]\nCheckListForCompare=[1]\n");
    ASSERT_TRUE(dir.write(QStringLiteral("Tesmarin.ini"), before));
    create();
    mainWindow->comparePanel().showSupplierListClicked();
    supplierWindow->setTicked(3, true);
    {
        // While this object lives, file writes are limited, which makes the save on close fail.
        // The limit ends before the checks below run.
        const fixtures::FileSizeLimit full(8);
        supplierWindow->closeButton->click();
    }
    EXPECT_FALSE(supplierWindow->isVisible());
    EXPECT_TRUE(mainWindow->isEnabled());
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.icons[0], Dialogs::Icon::Error);
    EXPECT_EQ(dialogs.titles[0], QStringLiteral("CORVINEL"));
    EXPECT_FALSE(dialogs.shown[0].isEmpty());
    // The failed save leaves the settings file byte for byte as it was.
    EXPECT_EQ(dir.read(QStringLiteral("Tesmarin.ini")), before);

    // The ticks were kept and go out with the next close.
    mainWindow->comparePanel().showSupplierListClicked();
    supplierWindow->closeButton->click();
    // Row 1, read at creation, and row 3, ticked before the failed save, both survive into this
    // save.
    EXPECT_EQ(stored(), QStringLiteral("[1][3]"));
}

TEST_F(CompareWindows, WaitWindowCoversTheDisabledMainWindow)
{
    create();
    // Like the supplier list, the wait window disables the main window while shown and enables it
    // again when closed.
    mainWindow->comparePanel().showWaitWindow();
    EXPECT_TRUE(waitWindow->isVisible());
    EXPECT_FALSE(mainWindow->isEnabled());
    EXPECT_TRUE(waitWindow->isEnabled());
    mainWindow->comparePanel().closeWaitWindow();
    EXPECT_FALSE(waitWindow->isVisible());
    EXPECT_TRUE(mainWindow->isEnabled());
}

TEST_F(CompareWindows, CleanOfTableAsksFirst)
{
    create();
    // Each pass refills the grid. setGridRowCount(4) shows as 3 table rows, and grid row 1 is
    // table row 0. "No" keeps 3 rows and the price 12.5; "Yes" leaves one row with no price, and
    // the price header survives both.
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        dialogs.clear();
        dialogs.answers = {yes};
        mainWindow->comparePanel().setGridRowCount(4);
        mainWindow->comparePanel().setGridCell(1, PriceColumn, QStringLiteral("12.5"));
        mainWindow->comparePanel().setGridCell(2, NameColumn, QStringLiteral("[BOSCH] >1< - Pad"));
        Control<QToolButton>(*mainWindow, "SpeedButton24")->click();
        EXPECT_EQ(dialogs.shown, QStringList{CleanGridQuestion});
        EXPECT_EQ(Control<QTableWidget>(*mainWindow, "StringGrid1")->rowCount(), yes ? 1 : 3);
        const QTableWidgetItem* price =
            Control<QTableWidget>(*mainWindow, "StringGrid1")->item(0, PriceColumn);
        EXPECT_EQ(price ? price->text() : QString(), yes ? QString() : QStringLiteral("12.5"));
        EXPECT_EQ(
            Control<QTableWidget>(*mainWindow, "StringGrid1")->horizontalHeaderItem(PriceColumn)->text(),
            QStringLiteral("price"));
    }
}
