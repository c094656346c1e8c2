// The price comparison from the main window: lookup in a real catalogue, runs against local shops.
#include "MainTestSupport.h"

#include "compare/CompareSupplierListWindow.h"
#include "compare/CompareWaitWindow.h"
#include "compare/ComparisonRun.h"
#include "compare/PartLookup.h"
#include "harvest/PageRequest.h"
#include "harvest/SiteTable.h"
#include "platform/Error.h"
#include "settings/SettingsStore.h"
#include "tests/catalogue/CatalogueTestSupport.h"
#include "tests/fixtures/TempDir.h"
#include "tests/harvest/SiteRowsScope.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QEnterEvent>
#include <QFile>
#include <QHash>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

using fixtures::HttpReply;
using fixtures::TestHttpServer;
using namespace apptest;

namespace {

// Digits mixed with a space, dots and a hyphen. The lookup has to reduce this to 0986424815 to
// match FREECODEPART in the catalogue.
const QString Typed = QStringLiteral("0 986-424.815");
const QString BoschItem = QStringLiteral("[BOSCH] >0 986 424 815< - Brake pad set");
const QString AteItem = QStringLiteral("[ATE] >09.8642-4815< - Brake disc");
// The brand list the lookup must produce. The unnamed brand of ARTID 4 shows as "[]" with an empty
// name. It comes first, then ATE, then the two BOSCH forms with the spaced code before the
// unspaced one. ARTID 5 is left out.
const QStringList LookupItems{SelectBrandText, QStringLiteral("[] >0986 424815< - "), AteItem, BoschItem,
                              QStringLiteral("[BOSCH] >0986424815< - Brake pad set")};
// The leading <b>1</b> stands before any brand. A result of 12.5 rather than 1 shows that the
// price is searched only after the brand's own "<div>" match. ATE's price is 30.
const QByteArray ShopPage = "<b>1</b><div>BOSCH <b>12.50</b></div><div>ATE <b>30</b></div>";

// Builds a catalogue where one typed number matches several parts. ARTIDs 1 to 4 share the free
// code 0986424815 in three written forms. ARTID 4 has SUPID 3, which is absent from SUPPLIERS, and
// GAID 99, which has no trade group. ARTID 5 differs only in its last digit, so it must never
// appear in the brand list.
cataloguetest::TestCatalogue makeCatalogue()
{
    cataloguetest::TestCatalogue c = cataloguetest::CreateCatalogue(QStringLiteral("compare"));
    c.exec({"INSERT INTO LANGUAGES VALUES (4,'en')",
            "INSERT INTO SUPPLIERS (SUPID, BRAND) VALUES (1,'BOSCH'),(2,'ATE'),(4,'FEBI')",
            "INSERT INTO DATATEXT VALUES (100,'Brake pad set'),(101,'Brake disc')",
            "INSERT INTO TRADEGROUPS VALUES (10,4,100),(20,4,101)",
            // Two written forms of one BOSCH number, a brand missing from SUPPLIERS, another number.
            "INSERT INTO PARTS (ARTID, SUPID, GAID, CODEPART, FREECODEPART) VALUES "
            "(1,1,10,'0986424815','0986424815'),(2,2,20,'09.8642-4815','0986424815'),"
            "(3,1,10,'0 986 424 815','0986424815'),(4,3,99,'0986 424815','0986424815'),"
            "(5,4,10,'0 986 424 816','0986424816')"});
    return c;
}

// A site template for one grid row, all served by the given test server. The search URL carries
// the row number in its path and the chosen part's written code in the c parameter, through the
// {_codepart_} placeholder. Brand and price patterns are matched against ShopPage.
QString shopRow(const TestHttpServer& server, int row)
{
    return MakeSiteTemplate({server.baseUrl(), server.url(QStringLiteral("/row%1?c={_codepart_}").arg(row)),
                             QStringLiteral("<div>{_brand_}"), std::nullopt, std::nullopt,
                             QStringLiteral("<b>{_price_}</b>")});
}

// Reads every cell of the grid as text, row by row. A cell with no item reads as an empty string,
// so empty rows compare equal to QStringList(5).
QList<QStringList> gridRows(const QTableWidget* grid)
{
    QList<QStringList> rows;
    for (int r = 0; r < grid->rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < grid->columnCount(); ++c)
            row << (grid->item(r, c) ? grid->item(r, c)->text() : QString());
        rows << row;
    }
    return rows;
}

// One expected grid row, in column order: price, supplier caption, brand, written code, item text.
// The defaults describe the spaced BOSCH part.
QStringList row(const QString& price, int supplier, const QString& name, const QString& brand = "BOSCH",
                const QString& code = "0 986 424 815")
{
    return {price, SupplierCaption(supplier), brand, code, name};
}

} // namespace

// Fixture for the compare tests. Each test gets a fresh catalogue, a temporary settings folder,
// and scripted dialogs and shell that record what the program shows or opens.
class MainCompare : public ::testing::Test
{
protected:
    void SetUp() override
    {
        catalogue = makeCatalogue();
        // The tests below tick only these site rows. Each must fail the IsEbaySite check, or the
        // test stops before any window exists.
        for (const int r : {2, 5, 7, 11})
            ASSERT_FALSE(IsEbaySite(r));
        options = OptionsFor(dir);
        // The slow test server below spaces its chunks 2500 ms apart. With a 1500 ms page
        // deadline, that page cannot complete within the deadline, while the fast servers answer
        // well within it.
        options.pageDeadline = std::chrono::milliseconds(1500);
        // The HTTPS test server's certificate is accepted only through this CA file.
        options.transferLimits.caFile = TestHttpServer::caCertificateFile();
        options.transferLimits.connectTimeout = std::chrono::milliseconds(5000);
        options.transferLimits.transferTimeout = std::chrono::milliseconds(10000);
    }

    // The windows as the program creates them, after the start-up on the test catalogue.
    void start()
    {
        mainWindow = std::make_unique<MainWindow>(options);
        // The catalogue connection must point at the test catalogue before start-up runs.
        // Otherwise the lookups would read another database.
        cataloguetest::PointAt(*mainWindow->catalogueConnection, catalogue);
        supplierWindow = std::make_unique<CompareSupplierListWindow>(mainWindow.get());
        // The supplier list and the wait window are handed to the compare panel before
        // startUpOnFirstShow. The runs in the tests use these exact instances, so the tests can
        // tick rows and watch the wait window.
        supplierWindow->fillSuppliers(mainWindow->supplierCaptions(), options.folder);
        waitWindow = std::make_unique<CompareWaitWindow>(mainWindow.get());
        mainWindow->comparePanel().setCompareWindows(supplierWindow.get(), waitWindow.get());
        mainWindow->startUpOnFirstShow();
        mainWindow->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(mainWindow.get()));
        QCoreApplication::processEvents();
        // When the toggle shows "+", it goes through its own click handler once. Each test then
        // begins from the same panel layout, whatever start-up left.
        if (Control<QToolButton>(*mainWindow, "SpeedButton20")->text() == QStringLiteral("+"))
            mainWindow->foldComparePricesClicked();
        // Start-up loads the configuration and may report through the dialogs. That record is
        // dropped so each test sees only its own messages.
        dialogs.clear(); // the initial configuration load
        watch.setInterval(20);
        // Samples every 20 ms while a comparison is running. It records whether the wait window
        // was ever visible and enabled over a disabled main window. The timer can only fire if the
        // run keeps the event loop turning while it works.
        QObject::connect(&watch, &QTimer::timeout, [this] {
            if (mainWindow->busy() == BusyState::Work::Comparing)
                sawWaitOverDisabledMain =
                    sawWaitOverDisabledMain ||
                    (waitWindow->isVisible() && !mainWindow->isEnabled() && waitWindow->isEnabled());
        });
        watch.start();
    }

    void lookUp(const QString& typed)
    {
        // The text is set directly and only Enter is typed. So the first test can check that Enter
        // starts the lookup and does not itself end up in the field.
        Control<QLineEdit>(*mainWindow, "Edit8")->setText(typed);
        QTest::keyClick(Control<QLineEdit>(*mainWindow, "Edit8"), Qt::Key_Return);
    }

    // Picks an item of the dropped-down brand list as the keyboard does; the run follows the close-up.
    void choose(int index)
    {
        // The choice goes through the popup's view and a Return key. This closes the list the way
        // a user does, and the close-up is what starts the run. ASSERT_TRUE here leaves only this
        // helper; the calling test goes on with the failure recorded.
        QAbstractItemView* view = Control<QComboBox>(*mainWindow, "ComboBox4")->view();
        ASSERT_TRUE(view->isVisible()) << "the brand list is not dropped down";
        view->setCurrentIndex(view->model()->index(index, 0));
        QTest::keyClick(view, Qt::Key_Return);
        // Lets the queued close-up and the run it starts finish before the test checks the result.
        QCoreApplication::processEvents();
    }

    cataloguetest::TestCatalogue catalogue;
    fixtures::TempDir dir;
    MainOptions options;
    // Records each message's text, title and icon in place of real message boxes.
    ScriptedDialogs dialogs;
    // Records what the program asks the shell to open. Its opens flag decides whether opening
    // succeeds.
    ShellRecorder shell;
    std::unique_ptr<MainWindow> mainWindow;
    std::unique_ptr<CompareSupplierListWindow> supplierWindow;
    std::unique_ptr<CompareWaitWindow> waitWindow;
    QTimer watch;
    // Set by the watch timer. Once true, it stays true for the test.
    bool sawWaitOverDisabledMain = false;
};

TEST_F(MainCompare, EnterLooksUpAndAnyOtherKeyResetsTheBrandList)
{
    start();
    lookUp(Typed);
    EXPECT_EQ(ComboItems(Control<QComboBox>(*mainWindow, "ComboBox4")), LookupItems);
    // The lookup fills the list and drops it down without choosing any item. Index -1 is why a
    // bare close counts as no choice.
    EXPECT_EQ(Control<QComboBox>(*mainWindow, "ComboBox4")->currentIndex(), -1);
    EXPECT_TRUE(Control<QComboBox>(*mainWindow, "ComboBox4")->view()->isVisible());
    EXPECT_EQ(Control<QLineEdit>(*mainWindow, "Edit8")->text(), Typed) << "Enter must not reach the field";

    // Closing the list without a choice still clicks the run button, which stops at its input check.
    Control<QComboBox>(*mainWindow, "ComboBox4")->hidePopup();
    QCoreApplication::processEvents();
    // The run stops at its input check, so only the no-part message appears and no wait window is
    // involved.
    EXPECT_EQ(dialogs.shown, QStringList{NoPartMessage});

    // Choosing "select BRAND" stops at the input check too, and the list drops down again.
    dialogs.clear();
    Control<QComboBox>(*mainWindow, "ComboBox4")->showPopup();
    // Index 0 is the "select BRAND" entry.
    choose(0);
    EXPECT_EQ(dialogs.shown, QStringList{NoPartMessage});
    EXPECT_TRUE(Control<QComboBox>(*mainWindow, "ComboBox4")->view()->isVisible());
    Control<QComboBox>(*mainWindow, "ComboBox4")->hidePopup();
    QCoreApplication::processEvents();

    // Any key other than Enter throws away the lookup result. Only "select BRAND" is left, and it
    // is chosen, at index 0.
    QTest::keyClick(Control<QLineEdit>(*mainWindow, "Edit8"), Qt::Key_7);
    EXPECT_EQ(ComboItems(Control<QComboBox>(*mainWindow, "ComboBox4")), QStringList{SelectBrandText});
    EXPECT_EQ(Control<QComboBox>(*mainWindow, "ComboBox4")->currentIndex(), 0);
    EXPECT_EQ(Control<QLineEdit>(*mainWindow, "Edit8")->text(), Typed + QLatin1Char('7'));

    // Nothing found: "select BRAND" alone, not chosen, not dropped down; a further key changes nothing.
    lookUp(QStringLiteral(" -- "));
    EXPECT_EQ(ComboItems(Control<QComboBox>(*mainWindow, "ComboBox4")), QStringList{SelectBrandText});
    EXPECT_EQ(Control<QComboBox>(*mainWindow, "ComboBox4")->currentIndex(), -1);
    EXPECT_FALSE(Control<QComboBox>(*mainWindow, "ComboBox4")->view()->isVisible());
    QTest::keyClick(Control<QLineEdit>(*mainWindow, "Edit8"), Qt::Key_A);
    EXPECT_EQ(Control<QComboBox>(*mainWindow, "ComboBox4")->currentIndex(), -1);

    // The mouse over the field selects the whole text, so the next number replaces it.
    Control<QLineEdit>(*mainWindow, "Edit8")->deselect();
    // An enter event at an arbitrary point inside the field. The local, scene and global positions
    // are all given the same value.
    QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
    QCoreApplication::sendEvent(Control<QLineEdit>(*mainWindow, "Edit8"), &enter);
    EXPECT_EQ(Control<QLineEdit>(*mainWindow, "Edit8")->selectedText(),
              Control<QLineEdit>(*mainWindow, "Edit8")->text());
}

namespace {
// Messages as real modal boxes, each closed a moment after it opened. A modal window closes any
// dropped-down list, as it does for the user.
class ModalDialogs : public Dialogs
{
public:
    // Installs this object as the program's dialogs and keeps the earlier one. The destructor puts
    // that one back, so the scripted dialogs return when the scope ends.
    ModalDialogs() : m_previous(SetUserDialogs(this)) {}
    ~ModalDialogs() override { SetUserDialogs(m_previous); }
    void show(const QString& text, Icon, const QString&) override
    {
        shown << text;
        QMessageBox box(QMessageBox::Information, QString(), text);
        // The box is the timer's context object, so the timer cannot reach it once it is gone.
        // exec() blocks in its own event loop for about 100 ms, and during that time a
        // dropped-down list loses its popup.
        QTimer::singleShot(100, &box, &QMessageBox::accept);
        box.exec();
    }
    bool confirm(const QString& text, const QString&) override
    {
        shown << text;
        // Every confirmation is answered no.
        return false;
    }
    QStringList shown;

private:
    Dialogs* m_previous;
};
} // namespace

TEST_F(MainCompare, ChoosingSelectBrandDropsTheListAgainAfterItsMessage)
{
    start();
    const ModalDialogs modal;
    lookUp(Typed);
    choose(0);
    // Waits up to 50 × 20 ms = 1 s for the list to drop down again once the modal message has
    // closed.
    for (int i = 0; i < 50 && !Control<QComboBox>(*mainWindow, "ComboBox4")->view()->isVisible(); ++i)
        QTest::qWait(20);
    EXPECT_EQ(modal.shown, QStringList{NoPartMessage});
    EXPECT_TRUE(Control<QComboBox>(*mainWindow, "ComboBox4")->view()->isVisible())
        << "the message closed the list and it stayed closed";
    EXPECT_EQ(Control<QComboBox>(*mainWindow, "ComboBox4")->currentIndex(), 0);

    // Closed without a choice: the run button once more, and the list stays closed.
    Control<QComboBox>(*mainWindow, "ComboBox4")->hidePopup();
    // 300 ms covers the 100 ms the second modal message stays open.
    QTest::qWait(300);
    EXPECT_EQ(modal.shown, (QStringList{NoPartMessage, NoPartMessage}));
    EXPECT_FALSE(Control<QComboBox>(*mainWindow, "ComboBox4")->view()->isVisible());
}

TEST_F(MainCompare, ChoosingAnItemAsksEveryTickedSupplierInListOrder)
{
    TestHttpServer shopA;
    shopA.route("*", HttpReply::ok(ShopPage));
    TestHttpServer slow;
    // Sends the page plus 64 dots in 16-byte chunks, 2500 ms apart. With the 1500 ms deadline from
    // SetUp, this row ends as the error row instead of a price.
    slow.route("*", [](const fixtures::HttpRequestRecord&) {
        HttpReply reply = HttpReply::ok(ShopPage + QByteArray(64, '.'));
        reply.chunkBytes = 16;
        reply.delayBetweenChunksMs = 2500;
        return reply;
    });
    TestHttpServer secure(TestHttpServer::Scheme::Https);
    secure.route("*", HttpReply::ok(ShopPage));
    // Gives templates only to rows 2, 7 and 11. Each points at a different server, so every
    // server's request count shows which rows were asked.
    const sitetest::SiteRows rows([&](int r) {
        switch (r) {
        case 2:
            return shopRow(shopA, 2);
        case 7:
            return shopRow(slow, 7);
        case 11:
            return shopRow(secure, 11);
        }
        return QString();
    });
    start();
    // Ticked out of order on purpose. The expected grid lists rows 2, 7 and 11, which shows that
    // the run follows the list order, not the order of ticking.
    for (const int r : {11, 2, 7})
        supplierWindow->setTicked(r, true);
    // A factor that is not a number. The prices come out as the page shows them, 12.50 as 12.5.
    Control<QLineEdit>(*mainWindow, "Edit4")->setText(QStringLiteral("x"));
    ASSERT_TRUE(Control<QCheckBox>(*mainWindow, "CheckBox2")->isChecked());
    // A leftover cell from before. With cleaning on, it must not survive among the run's rows.
    mainWindow->comparePanel().setGridCell(1, PriceColumn, QStringLiteral("stale"));

    lookUp(Typed);
    choose(3);

    EXPECT_EQ(Control<QComboBox>(*mainWindow, "ComboBox4")->currentText(), BoschItem);
    // The slow row keeps its brand and code but gets price "0" and the error text in the name
    // column. The grid ends with one empty row.
    const QList<QStringList> expected{row("12.5", 2, BoschItem), row("0", 7, kLargeIntervalErrorText),
                                      row("12.5", 11, BoschItem), QStringList(5)};
    EXPECT_EQ(gridRows(Control<QTableWidget>(*mainWindow, "StringGrid1")), expected);
    EXPECT_TRUE(dialogs.shown.isEmpty()) << qPrintable(dialogs.shown.join('|'));
    EXPECT_TRUE(sawWaitOverDisabledMain);
    EXPECT_TRUE(mainWindow->isEnabled());
    EXPECT_FALSE(waitWindow->isVisible());
    EXPECT_EQ(mainWindow->focusWidget(), Control<QLineEdit>(*mainWindow, "Edit8"));
    ASSERT_EQ(shopA.requestCount(), 1);
    // The chosen item's written code is sent with its spaces percent-encoded.
    EXPECT_EQ(shopA.requests().at(0).target, QByteArray("/row2?c=0%20986%20424%20815"));
    EXPECT_EQ(secure.requestCount(), 1);
    EXPECT_EQ(slow.requestCount(), 1);

    // The run button again with another factor: cleaning keeps only this run's rows. A click on the
    // main window while the run waits is not answered.
    Control<QLineEdit>(*mainWindow, "Edit4")->setText(QStringLiteral("2"));
    bool clicked = false;
    QTimer clicker;
    clicker.setInterval(30);
    // While the second run is busy, delivers one left click on SpeedButton24 through the main
    // window's platform window, as a real click would arrive. The results below show that the
    // click is not answered.
    QObject::connect(&clicker, &QTimer::timeout, [&] {
        if (clicked || mainWindow->busy() != BusyState::Work::Comparing)
            return;
        clicked = true;
        QTest::mouseClick(mainWindow->windowHandle(), Qt::LeftButton, {},
                          Control<QToolButton>(*mainWindow, "SpeedButton24")
                              ->mapTo(mainWindow.get(),
                                      Control<QToolButton>(*mainWindow, "SpeedButton24")->rect().center()));
    });
    clicker.start();
    // click() returns only after the run has finished, so the grid can be checked right after it.
    Control<QToolButton>(*mainWindow, "SpeedButton23")->click();
    clicker.stop();
    QCoreApplication::processEvents();
    EXPECT_TRUE(clicked);
    // Factor 2 doubles 12.50 to 25. The grid again holds exactly three result rows and the empty
    // row, so the first run's rows were cleaned.
    EXPECT_EQ(gridRows(Control<QTableWidget>(*mainWindow, "StringGrid1")),
              (QList<QStringList>{row("25", 2, BoschItem), row("0", 7, kLargeIntervalErrorText),
                                  row("25", 11, BoschItem), QStringList(5)}));
    EXPECT_TRUE(dialogs.shown.isEmpty()) << qPrintable(dialogs.shown.join('|'));
    EXPECT_TRUE(mainWindow->isEnabled());
}

TEST_F(MainCompare, CleaningOffKeepsTheRowsOfBothRuns)
{
    TestHttpServer shop;
    shop.route("*", HttpReply::ok(ShopPage));
    const sitetest::SiteRows rows([&](int r) { return shopRow(shop, r); });
    start();
    supplierWindow->setTicked(2, true);
    supplierWindow->setTicked(11, true);
    // Cleaning is turned off, so the second run's rows are added after the first run's rows.
    Control<QCheckBox>(*mainWindow, "CheckBox2")->setChecked(false);

    lookUp(Typed);
    choose(3);
    lookUp(Typed);
    // Index 2 is the ATE item. Its row shows the ATE written code, and its price, 30, comes from
    // the same page.
    choose(2);

    const QList<QStringList> expected{row("12.5", 2, BoschItem), row("12.5", 11, BoschItem),
                                      row("30", 2, AteItem, "ATE", "09.8642-4815"),
                                      row("30", 11, AteItem, "ATE", "09.8642-4815"), QStringList(5)};
    EXPECT_EQ(gridRows(Control<QTableWidget>(*mainWindow, "StringGrid1")), expected);
    // Without cleaning the grid takes the focus on its last row.
    EXPECT_EQ(Control<QTableWidget>(*mainWindow, "StringGrid1")->currentRow(), 4);
    EXPECT_EQ(mainWindow->focusWidget(), Control<QTableWidget>(*mainWindow, "StringGrid1"));
    // Two runs with two ticked rows each make four requests.
    EXPECT_EQ(shop.requestCount(), 4);
}

TEST_F(MainCompare, NothingTickedAsksTheMainSupplierAloneAndStoresItsTick)
{
    TestHttpServer shop;
    shop.route("*", HttpReply::ok(ShopPage));
    const sitetest::SiteRows rows([&](int r) { return shopRow(shop, r); });
    start();
    // Sets the main supplier to index 5. With nothing ticked, the run asks that supplier alone:
    // the single request goes to /row5.
    Control<QComboBox>(*mainWindow, "ComboBox2")->setCurrentIndex(5);

    lookUp(Typed);
    choose(3);

    ASSERT_EQ(shop.requestCount(), 1);
    EXPECT_EQ(shop.requests().at(0).path(), QByteArray("/row5"));
    EXPECT_EQ(gridRows(Control<QTableWidget>(*mainWindow, "StringGrid1")),
              (QList<QStringList>{row("12.5", 5, BoschItem), QStringList(5)}));
    QList<bool> onlyFive(SiteCount, false);
    onlyFive[5] = true;
    // The run ticks the main supplier's row in the list window, and no other row.
    EXPECT_EQ(supplierWindow->ticks(), onlyFive);

    // The tick the run set is stored at the next close of the list window.
    Control<QToolButton>(*mainWindow, "SpeedButton22")->click();
    EXPECT_TRUE(supplierWindow->isVisible());
    EXPECT_FALSE(mainWindow->isEnabled());
    supplierWindow->closeButton->click();
    EXPECT_FALSE(supplierWindow->isVisible());
    EXPECT_TRUE(mainWindow->isEnabled());
    // The stored setting lists the ticked rows by number; here it holds only row 5.
    EXPECT_EQ(
        SettingsStore(SettingsFilePath(dir.folder()))
            .ReadString(QStringLiteral("SETTINGDATA"), QStringLiteral("CheckListForCompare"), QString()),
        QStringLiteral("[5]"));
}

TEST_F(MainCompare, NoSupplierAtAllShowsTheMessageWithoutWaitWindow)
{
    TestHttpServer shop;
    shop.route("*", HttpReply::ok(ShopPage));
    const sitetest::SiteRows rows([&](int r) { return shopRow(shop, r); });
    start();
    // No main supplier, nothing ticked and cleaning off, so no supplier is left to ask.
    Control<QComboBox>(*mainWindow, "ComboBox2")->setCurrentIndex(-1);
    Control<QCheckBox>(*mainWindow, "CheckBox2")->setChecked(false);
    mainWindow->comparePanel().setGridCell(1, SupplierColumn, QStringLiteral("earlier"));
    const QList<QStringList> before = gridRows(Control<QTableWidget>(*mainWindow, "StringGrid1"));
    int waitShown = 0;
    // Counts every watch tick on which the wait window is visible. A count of zero shows that the
    // message comes before the wait window would open.
    QObject::connect(&watch, &QTimer::timeout, [&] { waitShown += waitWindow->isVisible() ? 1 : 0; });

    lookUp(Typed);
    choose(3);

    EXPECT_EQ(dialogs.shown, QStringList{NoSupplierMessage});
    EXPECT_EQ(waitShown, 0);
    EXPECT_FALSE(waitWindow->isVisible());
    EXPECT_EQ(shop.requestCount(), 0);
    // The grid, including the earlier cell, is left exactly as it was.
    EXPECT_EQ(gridRows(Control<QTableWidget>(*mainWindow, "StringGrid1")), before);
    EXPECT_EQ(supplierWindow->ticks(), QList<bool>(SiteCount, false));
    EXPECT_TRUE(mainWindow->isEnabled());
}

TEST_F(MainCompare, RunThatFailsPartWayIsReportedAndEnablesTheMainWindow)
{
    TestHttpServer shop;
    shop.route("*", HttpReply::ok(ShopPage));
    const sitetest::SiteRows rows([&](int r) {
        // Reading row 7's template fails with the program's own error type.
        if (r == 7)
            throw AppError(QStringLiteral("Site table unreadable"));
        return shopRow(shop, r);
    });
    start();
    supplierWindow->setTicked(2, true);
    supplierWindow->setTicked(7, true);

    lookUp(Typed);
    choose(3);

    ASSERT_EQ(dialogs.shown.size(), 1);
    // The report adds a full stop to the error text.
    EXPECT_EQ(dialogs.shown[0], QStringLiteral("Site table unreadable."));
    EXPECT_EQ(dialogs.icons[0], Dialogs::Icon::Error);
    EXPECT_TRUE(mainWindow->isEnabled());
    EXPECT_FALSE(waitWindow->isVisible());
    EXPECT_FALSE(mainWindow->busy() == BusyState::Work::Comparing);
    // No request was made, although row 2 comes before row 7 in the list. So every ticked row's
    // template is read before any shop is asked.
    EXPECT_EQ(shop.requestCount(), 0);

    // The next run works as usual.
    supplierWindow->setTicked(7, false);
    dialogs.clear();
    Control<QToolButton>(*mainWindow, "SpeedButton23")->click();
    EXPECT_EQ(gridRows(Control<QTableWidget>(*mainWindow, "StringGrid1")),
              (QList<QStringList>{row("12.5", 2, BoschItem), QStringList(5)}));
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

TEST_F(MainCompare, RunEndedByAnExceptionOfAnyKindLeavesTheButtonWorking)
{
    TestHttpServer shop;
    shop.route("*", HttpReply::ok(ShopPage));
    bool failing = true;
    const sitetest::SiteRows rows([&](int r) {
        // An exception that is not a std::exception. The run must still end, report and give the
        // main window back.
        if (failing && r == 7)
            throw 42; // not a std::exception
        return shopRow(shop, r);
    });
    start();
    supplierWindow->setTicked(2, true);
    supplierWindow->setTicked(7, true);

    lookUp(Typed);
    choose(3);

    ASSERT_EQ(dialogs.shown.size(), 1);
    // An exception with no text is reported with this fixed message.
    EXPECT_EQ(dialogs.shown[0], QStringLiteral("Unknown error."));
    EXPECT_EQ(dialogs.icons[0], Dialogs::Icon::Error);
    EXPECT_FALSE(mainWindow->busy() == BusyState::Work::Comparing);
    EXPECT_TRUE(mainWindow->isEnabled());
    EXPECT_FALSE(waitWindow->isVisible());

    failing = false;
    dialogs.clear();
    Control<QToolButton>(*mainWindow, "SpeedButton23")->click();
    // Rows 2 and 7 each give one result row, and the grid ends with the empty row.
    EXPECT_EQ(gridRows(Control<QTableWidget>(*mainWindow, "StringGrid1")).size(), 3);
    EXPECT_TRUE(dialogs.shown.isEmpty());
    EXPECT_EQ(shop.requestCount(), 2);
}

// The grid's workbook goes to the temporary folder: one that cannot take it is reported with its
// reason through the standard error report; no program for the workbook keeps its own message.
TEST_F(MainCompare, GridExportReportsAWorkbookThatCannotBeWrittenWithItsReason)
{
    start();
    shell.opened.clear();
    // A file where the temporary folder should be: nothing can be created in it.
    ASSERT_TRUE(dir.write(QStringLiteral("not a folder"), "x"));
    {
        // Only the first export sees the override. The second click below writes to the real
        // temporary folder.
        const fixtures::TempPathOverride tempPath(dir.path(QStringLiteral("not a folder")));
        Control<QToolButton>(*mainWindow, "SpeedButton21")->click();
    }
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_TRUE(dialogs.shown[0].contains(QStringLiteral("not a folder"))) << fixtures::Std(dialogs.shown[0]);
    // A workbook that cannot be written goes through the standard error report, with that report's
    // title.
    EXPECT_EQ(dialogs.titles[0], QStringLiteral("CORVINEL"));
    EXPECT_EQ(dialogs.icons[0], Dialogs::Icon::Error);
    // Nothing is opened when the workbook could not be written.
    EXPECT_TRUE(shell.opened.isEmpty());

    dialogs.clear();
    // Makes the shell report that it could not open the workbook.
    shell.opens = false;
    Control<QToolButton>(*mainWindow, "SpeedButton21")->click();
    // The workbook was written and handed to the shell once. The failed open gets its own fixed
    // message and the title "Error".
    EXPECT_EQ(dialogs.shown, QStringList{"Could not start the MS Excel. Action canceled."});
    EXPECT_EQ(dialogs.titles.value(0), QStringLiteral("Error"));
    EXPECT_EQ(shell.opened.size(), 1);
}
