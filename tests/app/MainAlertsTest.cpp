// Alerts in the real window: comparisons of the demo number at the demo shops, with the shops' date
// moved between runs, fire a "change >= 5 %" rule once, notify a notification service on a private
// session bus, and the Alerts window lists the alert.
#include "MainTestSupport.h"
#include "NotificationService.h"

#include "app/MainAlerts.h"
#include "app/MainHistory.h"
#include "compare/CompareSupplierListWindow.h"
#include "compare/CompareWaitWindow.h"
#include "harvest/SiteTable.h"
#include "harvest/SitesFile.h"
#include "history/AlertsWindow.h"
#include "history/PriceHistory.h"
#include "history/PriceHistoryWindow.h"
#include "tests/catalogue/CatalogueTestSupport.h"
#include "tests/export/ExportTestSupport.h"
#include "tests/harvest/SiteRowsScope.h"
#include "tests/tables/TablesTestSupport.h"

#include <QAbstractItemView>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace apptest;
using fixtures::Std;

namespace {

// Made during static initialisation, so the private bus exists before any test here reaches for
// the session bus.
apptest::PrivateBusEnvironment* const kBus = apptest::InstallPrivateSessionBus();

// scripts/demo-shop with its state in a folder of the test's.
class DemoShop
{
public:
    explicit DemoShop(const QString& stateFolder) : m_state(stateFolder) { ok = run({"start"}).has_value(); }
    ~DemoShop() { run({"stop"}); }

    // Runs the script through CORVINEL_PYTHON3 with CORVINEL_DEMO_SHOP_DIR set to the test's state
    // folder and waits up to 30 s. On a timeout, a crash or a non-zero exit it adds a test failure
    // carrying the script's error output and returns nullopt. Otherwise it returns the script's
    // standard output.
    std::optional<QString> run(const QStringList& arguments) const
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("CORVINEL_DEMO_SHOP_DIR", m_state);
        p.setProcessEnvironment(env);
        p.start(CORVINEL_PYTHON3, QStringList{CORVINEL_DEMO_SHOP} + arguments);
        if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            ADD_FAILURE() << "demo-shop " << arguments.join(' ').toStdString() << ": "
                          << p.readAllStandardError().toStdString();
            return std::nullopt;
        }
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    bool ok = false;

private:
    QString m_state;
};

// Two days in a row on which exactly one demo shop moves the part's price by 5 % or more and the
// other two by less than 4 %: "day1 day2 row".
QStringList DaysWithOneChange(const QString& brand, const QString& code)
{
    // The script loads the demo shop module and walks successive day pairs, skipping any pair in
    // which a shop lacks an offer. A change is |q - p| / p * 100, so 20.00 then 21.00 is 5 %. The
    // gap between 4 and 5 keeps the other shops clearly under the rule's threshold.
    const QString script = QStringLiteral(R"(
import datetime, importlib.machinery, sys
m = importlib.machinery.SourceFileLoader("demo_shop", sys.argv[1]).load_module()
brand, code = sys.argv[2], sys.argv[3]
start = datetime.date(2026, 3, 1)
for i in range(2000):
    a = start + datetime.timedelta(days=i)
    b = a + datetime.timedelta(days=1)
    changes = {}
    for row in m.SHOPS:
        p, q = m.offer(row, brand, code, a), m.offer(row, brand, code, b)
        changes[row] = None if p is None or q is None else abs(q - p) / p * 100
    if None in changes.values():
        continue
    big = [r for r, c in changes.items() if c >= 5]
    if len(big) == 1 and all(c >= 5 or c < 4 for c in changes.values()):
        print(a.isoformat(), b.isoformat(), big[0])
        break
)");
    QProcess p;
    p.start(CORVINEL_PYTHON3, {"-c", script, CORVINEL_DEMO_SHOP, brand, code});
    // The exit status is not checked. With no match or a failed script the output is empty and the
    // list has no entries, which the caller's size check catches.
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput()).split(' ', Qt::SkipEmptyParts);
}

} // namespace

TEST(MainAlerts, ADemoShopPriceChangeFiresItsRuleOnceNotifiesAndIsListed)
{
    ASSERT_FALSE(kBus->address().isEmpty()) << "dbus-daemon did not start";
    fixtures::TempDir dir;
    DemoShop shop(dir.path("demo-shop"));
    ASSERT_TRUE(shop.ok);
    // The "example" command prints a brand and a part code separated by a tab.
    const QStringList example = shop.run({"example"}).value_or(QString()).trimmed().split('\t');
    ASSERT_EQ(example.size(), 2);
    const QString brand = example[0];
    const QString code = example[1].trimmed();
    const QStringList days = DaysWithOneChange(brand, code);
    ASSERT_EQ(days.size(), 3);
    // The third field is the row of the one shop whose price moves.
    const int changedRow = days[2].trimmed().toInt();

    // The demo rows pointed at the shop, as its Sites.json does.
    ASSERT_TRUE(dir.write("Sites.json", shop.run({"sites"}).value_or(QString()).toUtf8()));
    const std::optional<SiteSettings> sites = ReadSitesFile(dir.path("Sites.json"));
    ASSERT_TRUE(sites.has_value());
    // SetSiteSettings returns the settings it replaces, and the destructor puts them back. The
    // shop rows are therefore restored even when an assertion ends the test early.
    struct Restore
    {
        SiteSettings previous;
        ~Restore() { SetSiteSettings(previous); }
    } restore{SetSiteSettings(*sites)};

    // Builds a catalogue with one language, one supplier of the demo brand, one trade group and
    // one part. FREECODEPART is the code with every character but letters and digits removed, e.g.
    // "AB-12 3" becomes "AB123".
    cataloguetest::TestCatalogue catalogue = cataloguetest::CreateCatalogue(QStringLiteral("alerts"));
    catalogue.exec({"INSERT INTO LANGUAGES VALUES (4,'en')",
                    QStringLiteral("INSERT INTO SUPPLIERS (SUPID, BRAND) VALUES (1,'%1')").arg(brand),
                    "INSERT INTO DATATEXT VALUES (100,'Oil filter')",
                    "INSERT INTO TRADEGROUPS VALUES (10,4,100)",
                    QStringLiteral("INSERT INTO PARTS (ARTID, SUPID, GAID, CODEPART, FREECODEPART) VALUES "
                                   "(1,1,10,'%1','%2')")
                        .arg(code, QString(code).remove(QRegularExpression("[^0-9A-Za-z]")))});

    MainOptions options = OptionsFor(dir);
    // Gives each page request up to 5 s.
    options.pageDeadline = std::chrono::milliseconds(5000);
    ScriptedDialogs dialogs;
    NotificationService service({"body", "actions"});
    ASSERT_TRUE(service.registered);

    // The windows are built in the same order as the program builds them, then started up and
    // shown before any comparison runs.
    auto mainWindow = std::make_unique<MainWindow>(options);
    cataloguetest::PointAt(*mainWindow->catalogueConnection, catalogue);
    CompareSupplierListWindow supplierWindow(mainWindow.get());
    supplierWindow.fillSuppliers(mainWindow->supplierCaptions(), options.folder);
    CompareWaitWindow waitWindow(mainWindow.get());
    mainWindow->comparePanel().setCompareWindows(&supplierWindow, &waitWindow);
    mainWindow->startUpOnFirstShow();
    mainWindow->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(mainWindow.get()));
    // Opens the comparison panel when its fold button shows "+".
    if (Control<QToolButton>(*mainWindow, "SpeedButton20")->text() == QStringLiteral("+"))
        mainWindow->foldComparePricesClicked();
    for (const int r : {92, 93, 95})
        supplierWindow.setTicked(r, true);
    dialogs.clear(); // the initial configuration load

    // This rule fires when a shop's price for this brand and part changes by 5 % or more from the
    // previous run.
    AlertRule rule;
    rule.brand = brand;
    rule.part = code;
    rule.condition = AlertCondition::Change;
    rule.value = 5;
    PriceHistory* history = mainWindow->history().store();
    // addRule returns a positive value once the rule is stored.
    ASSERT_GT(history->addRule(rule), 0);
    // Shows the number of unseen alerts and stays hidden while there are none.
    QLabel* count = Control<QLabel>(*mainWindow, "AlertsCount");

    // First run: no previous price, nothing fires.
    ASSERT_TRUE(shop.run({"date", days[0]}));
    Control<QLineEdit>(*mainWindow, "Edit8")->setText(code);
    // Return in the part number field opens the brand list. Choosing item 1 there with Return runs
    // the comparison.
    QTest::keyClick(Control<QLineEdit>(*mainWindow, "Edit8"), Qt::Key_Return);
    QAbstractItemView* view = Control<QComboBox>(*mainWindow, "ComboBox4")->view();
    ASSERT_TRUE(view->isVisible());
    view->setCurrentIndex(view->model()->index(1, 0));
    QTest::keyClick(view, Qt::Key_Return);
    QCoreApplication::processEvents();
    // On failure, the dialogs shown so far are printed to explain the grid's row count.
    ASSERT_EQ(Control<QTableWidget>(*mainWindow, "StringGrid1")->rowCount(), 4)
        << dialogs.shown.join('|').toStdString();
    EXPECT_TRUE(history->alerts().isEmpty());
    EXPECT_FALSE(count->isVisible());

    // The next day one shop moved its price: one alert, one notification.
    ASSERT_TRUE(shop.run({"date", days[1]}));
    // Repeats the comparison for the same part, now at the second day's prices.
    Control<QToolButton>(*mainWindow, "SpeedButton23")->click();
    QCoreApplication::processEvents();
    QList<FiredAlert> alerts = history->alerts();
    ASSERT_EQ(alerts.size(), 1);
    // The alert names the shop that DaysWithOneChange found moving.
    EXPECT_EQ(alerts[0].shopRow, changedRow);
    EXPECT_EQ(alerts[0].brand, brand);
    EXPECT_EQ(alerts[0].part, code);
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.received.size() == 1; }, 10000));
    EXPECT_EQ(service.received[0].summary, "Corvinel: 1 price alert");
    // One alert gives the summary "1 price alert" with its text as the body. The server offers
    // actions, so "show" is attached.
    EXPECT_EQ(service.received[0].body, alerts[0].text());
    EXPECT_EQ(service.received[0].actions, QStringList({"show", "Show"}));
    EXPECT_TRUE(count->isVisible());
    EXPECT_EQ(count->text(), "1 unseen alert");

    // The same day again: the rule stays true and does not fire again.
    Control<QToolButton>(*mainWindow, "SpeedButton23")->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(history->alerts().size(), 1);
    // Gives a stray second notification time to reach the service before the count is checked.
    QTest::qWait(300);
    EXPECT_EQ(service.received.size(), 1);

    // Ctrl+L: the Alerts window lists it; a double click opens the part's history and marks it seen.
    EXPECT_EQ(Control<QAction>(*mainWindow, "ActionAlerts")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_L));
    Control<QAction>(*mainWindow, "ActionAlerts")->trigger();
    AlertsWindow* window = mainWindow->alerts().window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    ASSERT_EQ(window->AlertsGrid->rowCount(), 1);
    const QStringList texts = AlertRowTexts(alerts[0]);
    // Every grid cell must match AlertRowTexts. Column 1 is "[brand] code", column 2 the shop's
    // supplier caption and column 6 the seen flag.
    for (int c = 0; c < int(texts.size()); ++c)
        EXPECT_EQ(window->AlertsGrid->item(0, c)->text(), texts[c]) << c;
    EXPECT_EQ(texts[1], QStringLiteral("[%1] %2").arg(brand, code));
    EXPECT_EQ(texts[2], SupplierCaption(changedRow));
    EXPECT_EQ(texts[6], "no");
    // Opening the row shows the part's history window and marks the alert seen, which hides the
    // unseen count.
    window->openRow(0);
    ASSERT_NE(mainWindow->history().window(), nullptr);
    EXPECT_EQ(mainWindow->history().window()->Title->text(), QStringLiteral("[%1] %2").arg(brand, code));
    EXPECT_EQ(window->AlertsGrid->item(0, 6)->text(), "yes");
    EXPECT_FALSE(count->isVisible());

    // "Show" in the notification brings the Alerts window back.
    window->close();
    service.invoke(40 + 1, "show");
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->isVisible(); }, 5000));
    // No message or error box came up at any point after start-up.
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join('|').toStdString();
}

// The grid's context menu has "Alerts ..." with Ctrl+L just before its last item. With nothing
// fired yet, the window opens on its empty message.
TEST(MainAlerts, TheComparisonsMenusOfferTheAlertsBeforeThePriceHistory)
{
    fixtures::TempDir dir;
    auto form = OfflineWindow(OptionsFor(dir));
    // The caller owns the menu that contextMenuFor returns, so it is held here.
    std::unique_ptr<QMenu> menu(
        form->comparePanel().contextMenuFor(Control<QTableWidget>(*form, "StringGrid1")));
    const QList<QAction*> actions = menu->actions();
    ASSERT_GE(actions.size(), 2);
    EXPECT_EQ(actions[actions.size() - 2]->text(), "Alerts ...");
    EXPECT_EQ(actions[actions.size() - 2]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_L));
    actions[actions.size() - 2]->trigger();
    ASSERT_NE(form->alerts().window(), nullptr);
    EXPECT_TRUE(form->alerts().window()->isVisible());
    EXPECT_EQ(form->alerts().window()->Message->text(), "No alerts have fired yet.");
}

// A price export from the window evaluates the rules after the run; with no notification service
// on the bus the status line says so once, and the count shows the alert.
TEST(MainAlerts, APriceExportFiresItsRulesAndWithoutANotificationServiceTheStatusLineSaysSo)
{
    ASSERT_FALSE(kBus->address().isEmpty()) << "dbus-daemon did not start";
    fixtures::TestHttpServer shop;
    // The shop answers with the code less its first character followed by ",25". q=P1 gives
    // "<ul><b>1,25</b></ul>", which is read as 1.25.
    shop.route("/search", [](const fixtures::HttpRequestRecord& r) {
        const QByteArray code = r.target.mid(r.target.indexOf("q=") + 2);
        return fixtures::HttpReply::ok("<ul><b>" + code.mid(1) + ",25</b></ul>");
    });
    // Only site row 3 gets a template, and it points the search page at the local server. Every
    // other row is empty.
    const sitetest::SiteRows rows(SiteTableOverride([&shop](int row) {
        return row == 3
                   ? QStringLiteral("<#searchpage>") + shop.url(QStringLiteral("/search?q={_codepart_}")) +
                         QStringLiteral("</#searchpage><#getstartline><ul></#getstartline>"
                                        "<#getprice><b>{_price_}</b></#getprice>")
                   : QString();
    }));
    const cataloguetest::TestCatalogue catalogue =
        cataloguetest::CreateCatalogue(QStringLiteral("alertprices"));
    fixtures::TempDir dir;
    fixtures::TempDir out;
    ScriptedDialogs dialogs;
    MainOptions options = OptionsFor(dir);
    // Price sheets are opened as tab-separated text, which is why p.xlsx below is written as plain
    // text.
    options.priceSheetOpener = &exporttest::TextSheet::open;
    auto mainWindow = std::make_unique<MainWindow>(options);
    cataloguetest::PointAt(*mainWindow->catalogueConnection, catalogue);
    std::unique_ptr<ProgressWindow> progressWindow;
    ASSERT_TRUE(ShowWithProgressWindow(*mainWindow, progressWindow));
    dialogs.clear();
    Control<QLineEdit>(*mainWindow, "Edit1")->setText(out.folder());
    // Edit4 takes the price factor, 2, and Edit7 the number of export threads, 2.
    Control<QLineEdit>(*mainWindow, "Edit4")->setText(QStringLiteral("2"));
    Control<QLineEdit>(*mainWindow, "Edit7")->setText(QStringLiteral("2"));
    // Index 3 chooses site row 3, the row the override serves.
    Control<QComboBox>(*mainWindow, "ComboBox2")->setCurrentIndex(3);
    ASSERT_TRUE(
        out.write(QStringLiteral("p.xlsx"), "manufacturer\treference\tprice\nBOSCH\tP1\t\nATE\tP3\t\n"));
    mainWindow->exportPricesPanel().refreshFileListClicked();
    Tick(Control<QListWidget>(*mainWindow, "CheckListBox3"), QStringLiteral("p.xlsx"));

    // P1 is priced 1.25 by the shop (2.50 with the factor): below 1.5 before the factor.
    AlertRule rule;
    rule.brand = "BOSCH";
    rule.part = "P1";
    rule.condition = AlertCondition::Below;
    rule.value = 1.5;
    // Limits the rule to prices from site row 3.
    rule.shopRows = {3};
    PriceHistory* history = mainWindow->history().store();
    ASSERT_GT(history->addRule(rule), 0);

    const QString told = "No desktop notification service answered: see the alerts with Ctrl+L.";
    int toldTimes = 0;
    // Counts how often the status line shows the no-service text.
    QObject::connect(mainWindow.get(), &MainWindow::statusTextChanged,
                     [&](const QString& text) { toldTimes += text == told; });
    QTest::mouseClick(Control<QToolButton>(*mainWindow, "SpeedButton16"), Qt::LeftButton);
    // Waits up to 20 s for the progress window to report the end of the run. On failure the
    // dialogs shown are printed.
    ASSERT_TRUE(tablestest::WaitFor([&] { return RunEnded(*progressWindow); }, 20000))
        << Std(dialogs.shown.join('|'));
    // Clicks the progress window's bottom button, as a user does after a run, before the alerts
    // are read.
    QTest::mouseClick(progressWindow->bottomButton, Qt::LeftButton);
    const QList<FiredAlert> alerts = history->alerts();
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0].part, "P1");
    EXPECT_EQ(alerts[0].shopRow, 3);
    // The stored price is the shop's 1.25, taken before the factor of 2 is applied.
    EXPECT_EQ(alerts[0].newPrice, 1.25);
    EXPECT_EQ(Control<QLabel>(*mainWindow, "AlertsCount")->text(), "1 unseen alert");
    EXPECT_TRUE(Control<QLabel>(*mainWindow, "AlertsCount")->isVisible());
    ASSERT_TRUE(tablestest::WaitFor([&] { return toldTimes == 1; }, 10000)) << Std(mainWindow->statusText());

    // The next run finds the price still below: no new alert, and nothing told again. The progress
    // window starts its run when it becomes active; the main window is active again first.
    mainWindow->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(mainWindow.get()));
    QTest::mouseClick(Control<QToolButton>(*mainWindow, "SpeedButton16"), Qt::LeftButton);
    ASSERT_TRUE(tablestest::WaitFor([&] { return RunEnded(*progressWindow); }, 20000)) << "second run";
    QTest::mouseClick(progressWindow->bottomButton, Qt::LeftButton);
    // The price is still below 1.5, so the rule stays true and adds no second alert.
    EXPECT_EQ(history->alerts().size(), 1);
    QTest::qWait(300);
    // After the wait, the no-service text has still been told only once across both runs.
    EXPECT_EQ(toldTimes, 1);
    EXPECT_TRUE(dialogs.shown.isEmpty()) << Std(dialogs.shown.join('|'));
}
