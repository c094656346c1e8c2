// The history window on a fixed set of observations: chart lines, the table, ranges, export.
#include "HistoryTestSupport.h"

#include "history/AlertRuleDialog.h"
#include "history/AlertsWindow.h"
#include "history/PriceHistoryStore.h"
#include "history/PriceHistoryWindow.h"
#include "platform/Error.h"
#include "tests/app/AccessibleNames.h"
#include "tests/fixtures/ScriptedDialogs.h"
#include "tests/fixtures/TempDir.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QValueAxis>

#include <gtest/gtest.h>

using namespace historytest;

namespace {

// Short alias for a day in milliseconds, used throughout the window tests.
const qint64 kDay = kDayMs;

// Two shops over the last days: one with a failure between two prices, one never priced.
QList<Observation> Sample(qint64 now)
{
    // Row 92 has prices 100 and 90 with a failure between them; row 95 has only a no-offer
    // observation.
    return {Obs(now - 5 * kDay, 92, "ARVELTA", "0 992 383 908", 100.0),
            Obs(now - 4 * kDay, 92, "ARVELTA", "0 992 383 908", {}, FetchOutcome::Failed),
            Obs(now - 2 * kDay, 92, "ARVELTA", "0 992 383 908", 90.0),
            Obs(now - 2 * kDay, 95, "ARVELTA", "0 992 383 908", {}, FetchOutcome::NoOffer)};
}

// Records the since value of every source call, so tests can see which time range the window asked
// for.
struct Calls
{
    QList<qint64> since;
};

// Calls is captured by reference and the observations by value, so a Calls object must outlive any
// window using the returned source.
PriceHistoryWindow::Source SourceOf(Calls& calls, const QList<Observation>& observations)
{
    return [&calls, observations](const QString& part, const QString& brand, qint64 since) {
        calls.since << since;
        QList<Observation> out;
        for (const Observation& o : observations) {
            // Brand and part are matched exactly, and the since bound is inclusive; the minimum
            // qint64 used for "All" therefore passes everything.
            if (o.part == part && o.brand == brand && o.observedMs >= since)
                out << o;
        }
        return out;
    };
}

TEST(PriceHistoryWindow, ShowsALinePerShopAndTheirStatistics)
{
    // The real clock is used here, so the range checks below allow a minute of difference.
    const qint64 now = HistoryNowMs();
    Calls calls;
    PriceHistoryWindow window(SourceOf(calls, Sample(now)));
    window.showPart("ARVELTA", "0 992 383 908");
    EXPECT_EQ(window.Title->text(), "[ARVELTA] 0 992 383 908");
    // A newly shown part starts at the 90-day range and loads once.
    EXPECT_EQ(window.range(), HistoryRange::Days90);
    ASSERT_EQ(calls.since.size(), 1);
    EXPECT_NEAR(double(calls.since[0]), double(now - 90 * kDay), 60000.0);

    // One series per shop row, including row 95, which has no price.
    EXPECT_EQ(window.chart().seriesCount(), 2);
    window.chart().setSeriesVisible(1, false);
    EXPECT_FALSE(window.chart().isSeriesVisible(1));
    EXPECT_TRUE(window.chart().isSeriesVisible(0));

    ASSERT_EQ(window.StatsGrid->rowCount(), 2);
    QStringList first;
    for (int c = 0; c < window.StatsGrid->columnCount(); ++c)
        first << window.StatsGrid->item(0, c)->text();
    // Row 92: last price 90, change 90 - 100 = -10, which is -10 %. Minimum 90, maximum 100,
    // average 95, and the 30-day low is 90. The count of 3 includes the failure.
    EXPECT_EQ(first, (QStringList{"SHOP 92", "90.00", "-10.00", "-10.00 %", "90.00", "100.00", "95.00",
                                  "90.00", "3", "priced"}));
    EXPECT_EQ(window.StatsGrid->item(1, 9)->text(), "no offer");
    EXPECT_EQ(window.StatsGrid->item(1, 1)->text(), "") << "no price is shown as none, never as 0";
    EXPECT_TRUE(window.Message->isHidden());

    // Changing the range loads again; "All" asks from the smallest qint64.
    window.setRange(HistoryRange::All);
    EXPECT_EQ(calls.since.back(), std::numeric_limits<qint64>::min());
    window.setRange(HistoryRange::Days30);
    EXPECT_NEAR(double(calls.since.back()), double(now - 30 * kDay), 60000.0);
}

// A screen reader finds a name for every control a user can act on, the chart's included.
TEST(PriceHistoryWindow, EveryInteractiveControlHasAnAccessibleName)
{
    Calls calls;
    PriceHistoryWindow window(SourceOf(calls, Sample(HistoryNowMs())));
    window.showPart("ARVELTA", "0 992 383 908");
    EXPECT_EQ(apptest::UnnamedControls(&window), QStringList());
}

TEST(PriceHistoryWindow, SaysWhenThereIsNothingOrTheHistoryCannotBeRead)
{
    Calls calls;
    // With no observations the message is shown and export is disabled.
    PriceHistoryWindow empty(SourceOf(calls, {}));
    empty.showPart("A", "P");
    EXPECT_FALSE(empty.Message->isHidden());
    EXPECT_TRUE(empty.Message->text().contains("No prices"));
    EXPECT_FALSE(empty.ExportButton->isEnabled());

    // An exception from the source is shown word for word in the message, and the table stays
    // empty.
    PriceHistoryWindow broken([](const QString&, const QString&, qint64) -> QList<Observation> {
        throw AppError("PriceHistory.sqlite: file is not a database");
    });
    broken.showPart("A", "P");
    EXPECT_EQ(broken.Message->text(), "PriceHistory.sqlite: file is not a database");
    EXPECT_EQ(broken.StatsGrid->rowCount(), 0);
}

TEST(PriceHistoryWindow, ExportsTheShownHistoryAsWorkbookOrCsv)
{
    const qint64 now = HistoryNowMs();
    Calls calls;
    fixtures::TempDir dir;
    PriceHistoryWindow window(SourceOf(calls, Sample(now)));
    // The suggested file name starts with this folder.
    window.exportFolder = dir.folder();
    window.showPart("ARVELTA", "0 992 383 908");
    QString suggested;
    // chooseExportPath takes the place of the file dialog: it gets the suggested path and returns
    // the chosen path with its filter.
    window.chooseExportPath = [&](const QString& s) {
        suggested = s;
        return FileChoice{dir.path("history.xlsx"), "Workbook (*.xlsx)"};
    };
    window.exportShown();
    EXPECT_EQ(suggested, dir.folder() + "ARVELTA 0 992 383 908 price history.xlsx");
    // openpyxl reads the cell values and whether the first row's cells are bold.
    const char* xlsx = R"(
import json, sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
print(json.dumps({'rows': [[c.value for c in r] for r in ws.iter_rows()], 'bold': [bool(c.font.b) for c in ws[1]]}))
)";
    const QJsonObject book = RunPython(xlsx, {dir.path("history.xlsx")}).object();
    const QJsonArray rows = book["rows"].toArray();
    // One header row plus the four sampled observations.
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows[0], QJsonArray({"observed_at", "source", "shop_row", "shop", "brand", "part", "price",
                                   "factor", "outcome"}));
    // In the workbook the price is a number, the part stays text with its spaces, and the failed
    // row's price is an empty cell.
    EXPECT_EQ(rows[1].toArray()[6].toDouble(), 100.0);
    EXPECT_EQ(rows[1].toArray()[5], "0 992 383 908");
    EXPECT_TRUE(rows[2].toArray()[6].isNull());
    EXPECT_EQ(rows[2].toArray()[8], "failed");
    EXPECT_TRUE(book["bold"].toArray()[0].toBool());

    // The same window exported again as CSV, where the prices are text.
    window.chooseExportPath = [&](const QString&) {
        return FileChoice{dir.path("history.csv"), "CSV table (*.csv)"};
    };
    window.exportShown();
    const char* csv = R"(
import csv, json, sys
with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:
    print(json.dumps(list(csv.reader(f))))
)";
    const QJsonArray lines = RunPython(csv, {dir.path("history.csv")}).array();
    ASSERT_EQ(lines.size(), 5);
    // In the CSV, 90 is written without decimals, and the outcome is written as words.
    EXPECT_EQ(lines[3].toArray()[6], "90");
    EXPECT_EQ(lines[4].toArray()[8], "no offer");

    // ScriptedDialogs records the message boxes; a path inside a missing folder must produce
    // exactly one error message.
    fixtures::ScriptedDialogs dialogs;
    window.chooseExportPath = [&](const QString&) {
        return FileChoice{dir.path("no-such-folder/history.csv"), "CSV table (*.csv)"};
    };
    window.exportShown();
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_TRUE(dialogs.shown[0].startsWith("The price history could not be exported"))
        << fixtures::Std(dialogs.shown[0]);
}

// The file type is decided by content, a zip archive meaning a workbook, so a wrong extension
// cannot pass the type check.
const char* const kReadExport = R"(
import csv, json, sys, zipfile
path = sys.argv[1]
if zipfile.is_zipfile(path):
    import openpyxl
    rows = [[c.value for c in r] for r in openpyxl.load_workbook(path).worksheets[0].iter_rows()]
    print(json.dumps({'type': 'xlsx', 'rows': rows}))
else:
    with open(path, newline='', encoding='utf-8-sig') as f:
        print(json.dumps({'type': 'csv', 'rows': list(csv.reader(f))}))
)";

// The type is the filter's chosen in the dialog, its extension added to a name typed without one;
// a name typed with one of ours keeps it.
TEST(PriceHistoryWindow, ExportTakesTheTypeOfTheFilterChosen)
{
    Calls calls;
    fixtures::TempDir dir;
    PriceHistoryWindow window(SourceOf(calls, Sample(HistoryNowMs())));
    window.showPart("ARVELTA", "0 992 383 908");
    struct Case
    {
        const char* typed;
        const char* filter;
        const char* written;
        const char* type;
    };
    // A name without one of our extensions gets the filter's extension, so "prices.2026" becomes
    // "prices.2026.xlsx". Our extensions are recognised in any case and win over the filter, so
    // "upper.XLSX" stays a workbook and "kept.csv" stays CSV.
    const Case cases[] = {
        {"typed", "Workbook (*.xlsx)", "typed.xlsx", "xlsx"},
        {"table", "CSV table (*.csv)", "table.csv", "csv"},
        {"prices.2026", "Workbook (*.xlsx)", "prices.2026.xlsx", "xlsx"},
        {"upper.XLSX", "CSV table (*.csv)", "upper.XLSX", "xlsx"},
        {"kept.csv", "Workbook (*.xlsx)", "kept.csv", "csv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        window.chooseExportPath = [&](const QString&) {
            return FileChoice{dir.path(c.typed), QString::fromLatin1(c.filter)};
        };
        window.exportShown();
        ASSERT_TRUE(dir.exists(c.written));
        // When an extension was added, no file may be left under the name as typed.
        if (QString::fromLatin1(c.written) != QString::fromLatin1(c.typed))
            EXPECT_FALSE(dir.exists(c.typed));
        const QJsonObject file = RunPython(kReadExport, {dir.path(c.written)}).object();
        EXPECT_EQ(file["type"].toString(), c.type);
        EXPECT_EQ(file["rows"].toArray().size(), 5);
    }
}

// A shop hidden by its legend entry and the time outside the zoomed range are not exported.
TEST(PriceHistoryWindow, ExportWritesWhatTheChartShows)
{
    const qint64 now = HistoryNowMs();
    Calls calls;
    fixtures::TempDir dir;
    PriceHistoryWindow window(SourceOf(calls, Sample(now)));
    // The window is shown and exposed so the chart has a real plot area for the pixel mapping
    // below.
    window.resize(900, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.showPart("ARVELTA", "0 992 383 908");
    QCoreApplication::processEvents();
    window.chooseExportPath = [&](const QString&) {
        return FileChoice{dir.path("shown"), "CSV table (*.csv)"};
    };
    // Each export is read back as observed_at text plus shop row, with the header row dropped.
    const auto exported = [&] {
        window.exportShown();
        QStringList rows;
        for (const QJsonValue& row :
             RunPython(kReadExport, {dir.path("shown.csv")}).object()["rows"].toArray())
            rows << row.toArray()[0].toString() + QLatin1Char(' ') + row.toArray()[2].toString();
        return rows.mid(1);
    };
    // Builds the expected line for an observation made a given number of days ago in the given
    // row.
    const auto at = [&](qint64 daysAgo, int row) {
        return ObservationTimeText(now - daysAgo * kDay) + QLatin1Char(' ') + QString::number(row);
    };
    EXPECT_EQ(exported(), (QStringList{at(5, 92), at(4, 92), at(2, 92), at(2, 95)}));

    window.chart().setSeriesVisible(1, false); // shop 95, by its legend entry
    EXPECT_EQ(exported(), (QStringList{at(5, 92), at(4, 92), at(2, 92)}));

    // Zoomed to the last three days, as a drag over them does.
    auto* view = qobject_cast<QChartView*>(window.chart().widget());
    ASSERT_NE(view, nullptr);
    QChart* chart = view->chart();
    const QRectF plot = chart->plotArea();
    // The time three days ago is mapped to a pixel, and the chart is zoomed from there to the
    // plot's right edge at full height.
    const double left = chart->mapToPosition(QPointF(double(now - 3 * kDay), 0)).x();
    chart->zoomIn(QRectF(QPointF(left, plot.top()), QPointF(plot.right(), plot.bottom())));
    // Only observations inside the zoomed time range are kept, and row 95 is still hidden, which
    // leaves row 92's point from two days ago.
    EXPECT_EQ(exported(), (QStringList{at(2, 92)}));

    // Showing row 95 again while zoomed brings back its observation from two days ago.
    window.chart().setSeriesVisible(1, true);
    EXPECT_EQ(exported(), (QStringList{at(2, 92), at(2, 95)}));
    // Resetting the zoom brings back all four rows.
    window.chart().resetZoom();
    EXPECT_EQ(exported().size(), 4);
}

TEST(PriceHistoryWindow, EveryControlIsNamedForScreenReaders)
{
    Calls calls;
    PriceHistoryWindow window(SourceOf(calls, {}));
    EXPECT_EQ(window.objectName(), "PriceHistoryWindow");
    // Every listed widget, the chart's widget included, needs both an object name and an
    // accessible name.
    for (QWidget* w :
         std::initializer_list<QWidget*>{window.Title, window.RangeBox, window.StatsGrid, window.Message,
                                         window.ExportButton, window.CloseButton, window.chart().widget()}) {
        EXPECT_FALSE(w->objectName().isEmpty());
        EXPECT_FALSE(w->accessibleName().isEmpty()) << fixtures::Std(w->objectName());
    }
}

} // namespace

namespace {

// The window's rules kept in a real history file.
PriceHistoryWindow::RuleStore RulesIn(PriceHistoryStore& store)
{
    // Each function captures the store by reference, so the store must outlive any window using
    // these rules.
    PriceHistoryWindow::RuleStore rules;
    rules.rules = [&store] { return store.rules(); };
    rules.add = [&store](const AlertRule& r) { store.addRule(r); };
    rules.update = [&store](const AlertRule& r) { store.updateRule(r); };
    rules.remove = [&store](qint64 id) { store.removeRule(id); };
    return rules;
}

// An empty shop list stands for every shop, as in the dialog cases below.
AlertRule PriceRule(AlertCondition condition, double value, QList<int> shops = {})
{
    AlertRule r;
    r.brand = "ARVELTA";
    r.part = "0 992 383 908";
    r.condition = condition;
    r.value = value;
    r.shopRows = std::move(shops);
    return r;
}

double ChartTop(PriceHistoryWindow& window)
{
    auto* view = qobject_cast<QChartView*>(window.chart().widget());
    // Reads the maximum of the chart's first vertical axis and expects it to be a QValueAxis.
    return qobject_cast<QValueAxis*>(view->chart()->axes(Qt::Vertical).value(0))->max();
}

} // namespace

// The part's rules: added, edited and removed in the window, kept in the history, and a price
// rule's threshold drawn on the chart with the y axis taking it in.
TEST(PriceHistoryWindowRules, AddEditAndRemoveThePartsRulesAndDrawTheirThresholds)
{
    fixtures::TempDir dir;
    fixtures::ScriptedDialogs dialogs;
    auto store = PriceHistoryStore::openFile(dir.path("PriceHistory.sqlite"));
    // Another part's rule and a rule on every part are not this part's.
    AlertRule other = PriceRule(AlertCondition::Below, 5);
    other.part = "0 992 383 909";
    store->addRule(other);
    AlertRule everyPart = PriceRule(AlertCondition::Change, 5);
    everyPart.allParts = true;
    store->addRule(everyPart);
    // The part's number written another way is still the part's.
    AlertRule written = PriceRule(AlertCondition::GoneFromOffer, 0);
    written.brand = "Arvelta";
    written.part = "0992-383-908";
    store->addRule(written);

    Calls calls;
    PriceHistoryWindow window(SourceOf(calls, Sample(HistoryNowMs())));
    window.setRuleStore(RulesIn(*store));
    window.showPart("ARVELTA", "0 992 383 908");
    EXPECT_FALSE(window.RulesBox->isHidden());
    EXPECT_EQ(apptest::UnnamedControls(&window), QStringList());
    ASSERT_EQ(window.RulesList->count(), 1);
    EXPECT_EQ(window.shownRules()[0].part, "0992-383-908");
    // A gone-from-offer rule has no price, so no threshold line is drawn.
    EXPECT_TRUE(window.chart().thresholds().isEmpty());
    window.RulesList->setCurrentRow(0);
    // The answer true confirms the removal question.
    dialogs.answers = {true};
    window.RemoveRuleButton->click();
    ASSERT_EQ(store->rules().size(), 2);
    EXPECT_EQ(window.RulesList->count(), 0);
    dialogs.clear();

    QList<QPair<int, QString>> offered;
    AlertRule given;
    // The rule passed in is already filled with the part's brand and number. The shops offered are
    // the rows in the shown observations, 92 and 95.
    window.chooseRule = [&](const AlertRule& g, const QList<QPair<int, QString>>& shops) {
        given = g;
        offered = shops;
        return std::optional<AlertRule>(PriceRule(AlertCondition::Above, 150, {92}));
    };
    window.AddRuleButton->click();
    EXPECT_EQ(given.brand, "ARVELTA");
    EXPECT_EQ(given.part, "0 992 383 908");
    EXPECT_EQ(offered, (QList<QPair<int, QString>>{{92, "SHOP 92"}, {95, "SHOP 95"}}));
    // The store now holds the other part's rule, the every-part rule and the new one.
    ASSERT_EQ(store->rules().size(), 3);
    ASSERT_EQ(window.shownRules().size(), 1);
    EXPECT_EQ(window.shownRules()[0].condition, AlertCondition::Above);
    EXPECT_EQ(window.RulesList->item(0)->text(), window.shownRules()[0].text());
    ASSERT_EQ(window.chart().thresholds().size(), 1);
    EXPECT_EQ(window.chart().thresholds()[0].price, 150);
    // The axis is raised to take in the 150 threshold, although the prices only reach 100.
    EXPECT_GE(ChartTop(window), 150);

    // Edited: the same rule, now a price below 80 at every shop.
    window.RulesList->setCurrentRow(0);
    window.chooseRule = [&](const AlertRule& g, const QList<QPair<int, QString>>&) {
        AlertRule r = g;
        r.condition = AlertCondition::Below;
        r.value = 80;
        r.shopRows.clear();
        return std::optional<AlertRule>(r);
    };
    window.EditRuleButton->click();
    ASSERT_EQ(store->rules().size(), 3);
    ASSERT_EQ(window.shownRules().size(), 1);
    // Editing keeps the rule's id, so the store still has three rules, not a fourth.
    EXPECT_EQ(window.shownRules()[0].id, store->rules()[2].id);
    EXPECT_EQ(window.shownRules()[0].condition, AlertCondition::Below);
    EXPECT_TRUE(window.shownRules()[0].shopRows.isEmpty());
    ASSERT_EQ(window.chart().thresholds().size(), 1);
    EXPECT_EQ(window.chart().thresholds()[0].price, 80);

    // A rule the store refuses is told, and nothing is added.
    window.chooseRule = [&](const AlertRule&, const QList<QPair<int, QString>>&) {
        // The store refuses a price of 0 for a below rule; the window shows the store's message
        // and adds nothing.
        return std::optional<AlertRule>(PriceRule(AlertCondition::Below, 0));
    };
    window.AddRuleButton->click();
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_TRUE(dialogs.shown[0].startsWith("The alert rule could not be stored: "))
        << fixtures::Std(dialogs.shown[0]);
    EXPECT_EQ(store->rules().size(), 3);

    // Removal asks first; No keeps the rule.
    dialogs.answers = {false, true};
    window.RulesList->setCurrentRow(0);
    window.RemoveRuleButton->click();
    EXPECT_EQ(store->rules().size(), 3);
    window.RulesList->setCurrentRow(0);
    window.RemoveRuleButton->click();
    EXPECT_EQ(store->rules().size(), 2);
    EXPECT_EQ(window.RulesList->count(), 0);
    EXPECT_TRUE(window.chart().thresholds().isEmpty());
}

TEST(AlertRuleDialog, GivesTheRuleOfItsControlsAndRefusesOneThatCannotBeStored)
{
    const QList<QPair<int, QString>> shops{{92, "SHOP 92"}, {95, "SHOP 95"}};
    AlertRuleDialog dialog(PriceRule(AlertCondition::Change, 5), shops);
    EXPECT_EQ(apptest::UnnamedControls(&dialog), QStringList());
    EXPECT_TRUE(dialog.EveryShopBox->isChecked());
    EXPECT_EQ(dialog.ValueField->text(), "5");

    struct Case
    {
        int condition; // index in the condition box
        QString value;
        QList<int> shops; // ticked; empty: every shop
        QString problem;  // empty: stored
    };
    // "12,5" is read as 12.5. A price rule with "abc" is refused. Condition 4 takes no value, so
    // empty is fine. The -1 case ticks no shop, because no shop has that row, while every shop is
    // unchecked, so it is refused.
    const Case cases[] = {
        {0, "12,5", {95}, ""},
        {1, "abc", {}, "a price rule needs a price above 0"},
        {2, "7.5", {92, 95}, ""},
        {4, "", {}, ""}, // back in offer takes no value
        {0, "10", {-1}, "Choose a shop, or every shop."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        dialog.ConditionBox->setCurrentIndex(c.condition);
        dialog.ValueField->setText(c.value);
        // The every-shop box is checked only when the case ticks no shop.
        dialog.EveryShopBox->setChecked(c.shops.isEmpty());
        for (int i = 0; i < dialog.ShopList->count(); ++i)
            dialog.ShopList->item(i)->setCheckState(
                c.shops.contains(dialog.ShopList->item(i)->data(Qt::UserRole).toInt()) ? Qt::Checked
                                                                                       : Qt::Unchecked);
        EXPECT_EQ(dialog.problem(), c.problem);
        const AlertRule r = dialog.rule();
        // Indexes of the condition box follow the order of PartConditions().
        EXPECT_EQ(r.condition, PartConditions()[c.condition]);
        EXPECT_EQ(r.brand, "ARVELTA");
        if (c.problem.isEmpty()) {
            EXPECT_EQ(r.shopRows, c.shops);
            // Only the first case uses condition 0 with no problem, so only its value is checked
            // against 12.5.
            if (c.condition == 0)
                EXPECT_EQ(r.value, 12.5);
        }
    }
    // OK with a rule that cannot be stored keeps the dialog open and says why.
    dialog.show();
    dialog.ConditionBox->setCurrentIndex(0);
    dialog.ValueField->setText("");
    dialog.EveryShopBox->setChecked(true);
    // OK with an empty price is refused: the dialog stays visible and the problem label shows the
    // rule's own problem text.
    dialog.Buttons->button(QDialogButtonBox::Ok)->click();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.Problem->isHidden());
    EXPECT_EQ(dialog.Problem->text(), dialog.rule().problem());
}

// The fired alerts of a real history, newest first; a double click opens the part and marks that
// alert seen, "Mark all seen" the others; a history that cannot be read is told in the window.
TEST(AlertsWindow, ListsNewestFirstOpensThePartAndMarksSeen)
{
    fixtures::TempDir dir;
    auto store = PriceHistoryStore::openFile(dir.path("PriceHistory.sqlite"));
    // Two below-95 rules, each on one part; both observations are under 95, so each rule fires
    // once.
    store->addRule(PriceRule(AlertCondition::Below, 95));
    AlertRule other = PriceRule(AlertCondition::Below, 95);
    other.part = "0 992 383 909";
    store->addRule(other);
    const qint64 now = HistoryNowMs();
    const QList<Observation> run{Obs(now - 2 * kDay, 92, "ARVELTA", "0 992 383 908", 90.0),
                                 Obs(now - kDay, 92, "ARVELTA", "0 992 383 909", 80.0)};
    store->record(run);
    ASSERT_EQ(store->evaluateAlerts(run).size(), 2);

    AlertsWindow::Source source;
    source.alerts = [&] { return store->alerts(); };
    source.markSeen = [&](const QList<qint64>& ids) { store->markSeen(ids); };
    AlertsWindow window(source);
    EXPECT_EQ(apptest::UnnamedControls(&window), QStringList());
    int seenChanges = 0;
    // Counts each seenChanged signal to check that the window reports every change to the seen
    // flags.
    QObject::connect(&window, &AlertsWindow::seenChanged, [&] { ++seenChanges; });
    QStringList opened;
    window.openPart = [&](const QString& brand, const QString& part) { opened << brand + " " + part; };
    window.reload();
    ASSERT_EQ(window.AlertsGrid->rowCount(), 2);
    // Newest first: the alert for part 909 from one day ago sits above the one for 908 from two
    // days ago.
    EXPECT_EQ(window.AlertsGrid->item(0, 1)->text(), "[ARVELTA] 0 992 383 909");
    EXPECT_EQ(window.AlertsGrid->item(1, 1)->text(), "[ARVELTA] 0 992 383 908");
    EXPECT_EQ(window.AlertsGrid->item(0, 4)->text(), "");
    // Column 4 is empty for this alert, column 5 shows the price with two decimals, and column 6
    // shows whether the alert was seen.
    EXPECT_EQ(window.AlertsGrid->item(0, 5)->text(), "80.00");
    EXPECT_EQ(window.AlertsGrid->item(0, 6)->text(), "no");
    EXPECT_TRUE(window.MarkSeenButton->isEnabled());

    // Opening a row hands brand and part to openPart and marks only that row's alert as seen.
    window.openRow(1);
    EXPECT_EQ(opened, QStringList{"ARVELTA 0 992 383 908"});
    EXPECT_EQ(window.AlertsGrid->item(1, 6)->text(), "yes");
    EXPECT_EQ(window.AlertsGrid->item(0, 6)->text(), "no");
    EXPECT_EQ(store->unseenCount(), 1);
    // "Mark all seen" marks the remaining alert and then disables itself. Together with openRow
    // this gives two seenChanged signals.
    window.MarkSeenButton->click();
    EXPECT_EQ(store->unseenCount(), 0);
    EXPECT_EQ(window.AlertsGrid->item(0, 6)->text(), "yes");
    EXPECT_FALSE(window.MarkSeenButton->isEnabled());
    EXPECT_EQ(seenChanges, 2);

    // A source that throws leaves the grid empty and shows its message in the window.
    AlertsWindow broken(
        {[]() -> QList<FiredAlert> { throw AppError("PriceHistory.sqlite: file is not a database"); },
         [](const QList<qint64>&) {}});
    broken.reload();
    EXPECT_EQ(broken.AlertsGrid->rowCount(), 0);
    EXPECT_EQ(broken.Message->text(), "PriceHistory.sqlite: file is not a database");
}
