// The history window reached from the main window: Ctrl+H and the context menus of the grid and
// the part number field, for the part of the comparison.
#include "FindControl.h"
#include "MainTestSupport.h"

#include "app/ComparePanel.h"
#include "app/MainHistory.h"

#include "history/PriceHistory.h"
#include "history/PriceHistoryWindow.h"
#include "tests/tables/TablesTestSupport.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTableWidget>
#include <QTest>

using namespace apptest;
using apptest::Control;

namespace {

Observation Priced(const QString& brand, const QString& part, int row, double price)
{
    Observation o;
    o.observedMs = HistoryNowMs() - 3600 * 1000;
    o.shopRow = row;
    o.shop = QStringLiteral("SHOP %1").arg(row);
    o.brand = brand;
    o.part = part;
    o.price = price;
    o.outcome = FetchOutcome::Priced;
    return o;
}

TEST(MainHistory, OpensForTheGridsPartOrTheBrandListsChoice)
{
    fixtures::TempDir dir;
    ScriptedDialogs dialogs;
    auto form = OfflineWindow(OptionsFor(dir));
    form->history().store()->record(
        {Priced("FERROVAN", "0 992 383 908", 92, 10.0), Priced("ARVELTA", "0 992 383 908", 93, 20.0)}, true);

    // Nothing compared, nothing chosen: the comparison's own message.
    Control<QAction>(*form, "ActionPriceHistory")->trigger();
    EXPECT_EQ(dialogs.shown, QStringList{NoPartMessage});
    EXPECT_EQ(form->history().window(), nullptr);

    QComboBox* brandList = Control<QComboBox>(*form, "ComboBox4");
    brandList->clear();
    brandList->addItems({"select BRAND", "[ARVELTA] >0 992 383 908< - Oil Filter"});
    brandList->setCurrentIndex(1);
    Control<QAction>(*form, "ActionPriceHistory")->trigger();
    ASSERT_NE(form->history().window(), nullptr);
    EXPECT_TRUE(form->history().window()->isVisible());
    EXPECT_EQ(form->history().window()->Title->text(), "[ARVELTA] 0 992 383 908");
    ASSERT_EQ(form->history().window()->shownObservations().size(), 1);
    EXPECT_EQ(form->history().window()->shownObservations()[0].price, 20.0);

    // From the grid, its current row's part.
    ComparePanel& panel = form->comparePanel();
    panel.setGridRowCount(3);
    panel.setGridCell(1, BrandColumn, "FERROVAN");
    panel.setGridCell(1, CodeColumn, "0 992 383 908");
    QTableWidget* grid = Control<QTableWidget>(*form, "StringGrid1");
    grid->setCurrentCell(0, PriceColumn);
    std::unique_ptr<QMenu> menu(panel.contextMenuFor(grid));
    menu->actions().back()->trigger();
    EXPECT_EQ(form->history().window()->Title->text(), "[FERROVAN] 0 992 383 908");
    EXPECT_EQ(dialogs.shown.size(), 1);
}

// A history file that is none: the main window says so once, in its status line and a warning,
// the file stays as it was, and the window works on without a history.
TEST(MainHistory, AFileThatIsNoHistoryIsToldInTheWindowOnce)
{
    fixtures::TempDir dir;
    const QByteArray bytes = "not a database, just a note the user keeps here\n";
    ASSERT_TRUE(dir.write(QStringLiteral("PriceHistory.sqlite"), bytes));
    ScriptedDialogs dialogs;
    auto form = OfflineWindow(OptionsFor(dir));
    form->history().store()->record({Priced("ARVELTA", "0 992 383 908", 93, 20.0)}, true);
    ASSERT_TRUE(tablestest::WaitFor([&] { return !dialogs.shown.isEmpty(); }));
    QTest::qWait(50);
    ASSERT_EQ(dialogs.shown.size(), 1) << fixtures::Std(dialogs.shown.join('|'));
    EXPECT_TRUE(dialogs.shown[0].contains("not a database")) << fixtures::Std(dialogs.shown[0]);
    EXPECT_EQ(dialogs.icons[0], Dialogs::Icon::Warning);
    EXPECT_EQ(form->statusText(), dialogs.shown[0]);
    EXPECT_EQ(dir.read(QStringLiteral("PriceHistory.sqlite")), bytes);
}

TEST(MainHistory, TheGridAndThePartNumberFieldOfferItInTheirContextMenus)
{
    fixtures::TempDir dir;
    auto form = OfflineWindow(OptionsFor(dir));
    EXPECT_EQ(Control<QAction>(*form, "ActionPriceHistory")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_H));
    for (QWidget* c : {static_cast<QWidget*>(Control<QTableWidget>(*form, "StringGrid1")),
                       static_cast<QWidget*>(Control<QLineEdit>(*form, "Edit8"))}) {
        SCOPED_TRACE(c->objectName().toStdString());
        std::unique_ptr<QMenu> menu(form->comparePanel().contextMenuFor(c));
        ASSERT_FALSE(menu->actions().isEmpty());
        EXPECT_EQ(menu->actions().back()->text(), "Price history ...");
        EXPECT_EQ(c->contextMenuPolicy(), Qt::CustomContextMenu);
    }
}

} // namespace
