// The history window reached from the main window: Ctrl+H and the context menus of the grid and
// the part number field, for the part of the comparison.
#include "FindControl.h"
#include "MainTestSupport.h"

#include "app/ComparePanel.h"

#include "history/PriceHistory.h"
#include "history/PriceHistoryWindow.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTableWidget>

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
    form->priceHistory()->record(
        {Priced("FERROVAN", "0 992 383 908", 92, 10.0), Priced("ARVELTA", "0 992 383 908", 93, 20.0)}, true);

    // Nothing compared, nothing chosen: the comparison's own message.
    Control<QAction>(*form, "ActionPriceHistory")->trigger();
    EXPECT_EQ(dialogs.shown, QStringList{NoPartMessage});
    EXPECT_EQ(form->priceHistoryWindow(), nullptr);

    QComboBox* brandList = Control<QComboBox>(*form, "ComboBox4");
    brandList->clear();
    brandList->addItems({"select BRAND", "[ARVELTA] >0 992 383 908< - Oil Filter"});
    brandList->setCurrentIndex(1);
    Control<QAction>(*form, "ActionPriceHistory")->trigger();
    ASSERT_NE(form->priceHistoryWindow(), nullptr);
    EXPECT_TRUE(form->priceHistoryWindow()->isVisible());
    EXPECT_EQ(form->priceHistoryWindow()->Title->text(), "[ARVELTA] 0 992 383 908");
    ASSERT_EQ(form->priceHistoryWindow()->shownObservations().size(), 1);
    EXPECT_EQ(form->priceHistoryWindow()->shownObservations()[0].price, 20.0);

    // From the grid, its current row's part.
    ComparePanel& panel = form->comparePanel();
    panel.setGridRowCount(3);
    panel.setGridCell(1, BrandColumn, "FERROVAN");
    panel.setGridCell(1, CodeColumn, "0 992 383 908");
    QTableWidget* grid = Control<QTableWidget>(*form, "StringGrid1");
    grid->setCurrentCell(0, PriceColumn);
    std::unique_ptr<QMenu> menu(panel.contextMenuFor(grid));
    menu->actions().back()->trigger();
    EXPECT_EQ(form->priceHistoryWindow()->Title->text(), "[FERROVAN] 0 992 383 908");
    EXPECT_EQ(dialogs.shown.size(), 1);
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
