// Renders the README's walk-through on the demo catalogue and the demo shop:
//   corvinel_walkthrough_screenshots <output folder> <Sites.json> <brand> <part number> <demo-shop>
// The sites file points the demo rows at the running demo shop (scripts/demo-shop sites); the
// settings start fresh, as on a first run. The comparison of the part at the demo shops comes first;
// then the parts tables of the brands that hold the number, priced by the first demo shop. Tables
// and copies are written into a temporary working folder.
#include "ScreenshotSupport.h"
#include "app/CorvinelApplication.h"
#include "app/MainHistory.h"
#include "app/MainWindow.h"
#include "compare/CompareSupplierListWindow.h"
#include "compare/CompareWaitWindow.h"
#include "harvest/SiteTable.h"
#include "harvest/SitesFile.h"
#include "history/PriceHistoryWindow.h"
#include "platform/Error.h"
#include "workbook/Workbook.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QProcess>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>

#include <cstdio>

using apptest::Control;
using apptest::Save;

namespace {
// The rows whose caption the sites file set: the demo shops.
QList<int> demoRows(const QString& sitesFile)
{
    QList<int> rows;
    if (const std::optional<SiteSettings> settings = ReadSitesFile(sitesFile))
        rows = settings->keys();
    return rows;
}

// The window with a dropped-down list drawn where it stands, as the user sees it.
bool saveWithPopup(QWidget* window, QWidget* popup, const QString& path)
{
    QPixmap picture = window->grab();
    if (popup->isVisible()) {
        QPainter painter(&picture);
        painter.drawPixmap(window->mapFromGlobal(popup->mapToGlobal(QPoint(0, 0))), popup->grab());
    }
    return Save(picture, path);
}

// The brands the brand list offers for the number looked up: "[BRAND] >number< - name" items.
QStringList offeredBrands(const QComboBox* brandList)
{
    QStringList brands;
    for (int i = 0; i < brandList->count(); ++i) {
        const QString text = brandList->itemText(i);
        const qsizetype end = text.indexOf(QLatin1String("] >"));
        if (text.startsWith(QLatin1Char('[')) && end > 1)
            brands << text.mid(1, end - 1);
    }
    return brands;
}

// Ticks the items with these texts; false, naming the first, when one is not in the list.
bool tickItems(QListWidget* list, const QStringList& texts)
{
    for (const QString& text : texts) {
        const QList<QListWidgetItem*> items = list->findItems(text, Qt::MatchExactly);
        if (items.isEmpty()) {
            std::fprintf(stderr, "no item %s in %s\n", qPrintable(text), qPrintable(list->objectName()));
            return false;
        }
        items.first()->setCheckState(Qt::Checked);
        list->scrollToItem(items.first());
    }
    return true;
}

// The names of the file list that end in 'suffix'.
QStringList listedFiles(const QListWidget* list, const QString& suffix)
{
    QStringList names;
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->text().endsWith(suffix))
            names << list->item(i)->text();
    }
    return names;
}

// The column whose first row holds 'header' (letter case ignored); 0 when none does.
int headerColumn(const Workbook& book, const QString& header)
{
    for (int c = 1; c <= book.lastColumn(); ++c) {
        if (book.cellText(1, c).trimmed().compare(header, Qt::CaseInsensitive) == 0)
            return c;
    }
    return 0;
}

// The first rows of a priced copy and those left without a price on the console, and how many rows
// got one, for a reader to check against the shop.
void printPricedRows(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    try {
        const std::unique_ptr<Workbook> book = Workbook::open(path);
        const int brand = headerColumn(*book, QStringLiteral("manufacturer"));
        const int reference = headerColumn(*book, QStringLiteral("reference"));
        const int price = headerColumn(*book, QStringLiteral("price"));
        int priced = 0;
        for (int r = 2; r <= book->lastRow(); ++r) {
            const QString value = book->cellText(r, price);
            const bool hasPrice = !value.isEmpty() && value != QLatin1String("0");
            priced += hasPrice ? 1 : 0;
            if (r <= 4 || !hasPrice)
                std::printf("priced: %s row %d: %s | %s | %s\n", qPrintable(name), r,
                            qPrintable(book->cellText(r, brand)), qPrintable(book->cellText(r, reference)),
                            qPrintable(value));
        }
        std::printf("priced: %s: %d of %d rows have a price\n", qPrintable(name), priced,
                    std::max(0, book->lastRow() - 1));
    } catch (const AppError& error) {
        std::printf("priced: %s: %s\n", qPrintable(name), qPrintable(error.message()));
    }
}

// The trade groups ticked for the parts tables (names of the English list): service parts, a few of
// which the first demo shop does not offer.
const QStringList kServiceGroups{QStringLiteral("Air Filter"), QStringLiteral("Cabin Air Filter"),
                                 QStringLiteral("Engine Oil"), QStringLiteral("Oil Filter"),
                                 QStringLiteral("Oil Pressure Switch")};

// Writes the parts tables of 'brands' in the trade groups kServiceGroups into 'folder', as the user
// does it in the list panels, and lists them in the file list.
bool writePartsTables(apptest::RenderedWindows& windows, const QStringList& brands, const QString& folder,
                      const QString& out)
{
    MainWindow& mainWindow = windows.mainWindow;
    mainWindow.foldSettingDataClicked();
    Control<QLineEdit>(mainWindow, "Edit1")->setText(folder);
    mainWindow.foldSettingDataClicked();
    mainWindow.foldTradeGroupsClicked();
    if (!tickItems(Control<QListWidget>(mainWindow, "CheckListBox2"), kServiceGroups))
        return false;
    mainWindow.foldBrandsClicked();
    if (!tickItems(Control<QListWidget>(mainWindow, "CheckListBox1"), brands))
        return false;
    Control<QListWidget>(mainWindow, "CheckListBox1")->scrollToTop();
    QCoreApplication::processEvents();
    bool ok = Save(&mainWindow, out + QStringLiteral("/walkthrough-4-brands.png"));

    mainWindow.foldPreparationTablesClicked();
    Control<QToolButton>(mainWindow, "SpeedButton7")->click();
    ok = apptest::WaitForRunEnd(windows.progressWindow) && ok;
    ok = Save(&windows.progressWindow, out + QStringLiteral("/walkthrough-5-tables.png")) && ok;
    apptest::ShowRefreshedFileList(mainWindow, windows.progressWindow);
    for (const QString& name :
         listedFiles(Control<QListWidget>(mainWindow, "CheckListBox3"), QStringLiteral(".csv")))
        std::printf("table: %s\n", qPrintable(name));
    return ok;
}

// Prices the listed tables with the demo shop of 'row' and the factor, as the user does it in the
// price export settings and the file list, and lists the copies.
bool priceTables(apptest::RenderedWindows& windows, int row, const QString& factor, const QString& out)
{
    MainWindow& mainWindow = windows.mainWindow;
    mainWindow.foldExportSettingsClicked();
    Control<QComboBox>(mainWindow, "ComboBox2")->setCurrentIndex(row);
    mainWindow.supplierChanged();
    Control<QLineEdit>(mainWindow, "Edit4")->setText(factor);
    const QStringList tables =
        listedFiles(Control<QListWidget>(mainWindow, "CheckListBox3"), QStringLiteral(".csv"));
    if (tables.isEmpty() || !tickItems(Control<QListWidget>(mainWindow, "CheckListBox3"), tables))
        return false;
    Control<QListWidget>(mainWindow, "CheckListBox3")->scrollToTop();
    QCoreApplication::processEvents();
    bool ok = Save(&mainWindow, out + QStringLiteral("/walkthrough-6-export.png"));
    mainWindow.foldExportSettingsClicked();

    Control<QToolButton>(mainWindow, "SpeedButton16")->click();
    ok = apptest::WaitForRunEnd(windows.progressWindow) && ok;
    // The progress window's last status counts the rows' outcomes.
    ok = Save(&windows.progressWindow, out + QStringLiteral("/price-export-end.png")) && ok;
    apptest::ShowRefreshedFileList(mainWindow, windows.progressWindow);
    for (const QString& name :
         listedFiles(Control<QListWidget>(mainWindow, "CheckListBox3"), QStringLiteral(".report.csv")))
        std::printf("report: %s\n", qPrintable(name));
    ok = Save(&mainWindow, out + QStringLiteral("/walkthrough-7-priced.png")) && ok;
    std::printf("shop: %s, factor %s\n",
                qPrintable(Control<QComboBox>(mainWindow, "ComboBox2")->currentText()), qPrintable(factor));
    for (const QString& name :
         listedFiles(Control<QListWidget>(mainWindow, "CheckListBox3"), QStringLiteral(".changed.xlsx")))
        printPricedRows(QDir(Control<QLineEdit>(mainWindow, "Edit1")->text()).filePath(name));
    return ok;
}

bool render(const QStringList& arguments)
{
    const QString out = arguments.at(0);
    const QString sitesFile = arguments.at(1);
    const QString brand = arguments.at(2);
    const QString number = arguments.at(3);
    const QString demoShop = arguments.at(4);
    if (!LoadSitesFile(sitesFile))
        return false;

    apptest::RenderedWindows windows;
    MainWindow& mainWindow = windows.mainWindow;
    CompareSupplierListWindow& supplierWindow = windows.supplierWindow;
    // As scripts/run does: the demo shops' prices of the last 90 days, so the history has a chart.
    QProcess seed;
    seed.setProcessChannelMode(QProcess::ForwardedChannels);
    seed.start(demoShop, {QStringLiteral("seed-history"),
                          windows.options.folder + QStringLiteral("PriceHistory.sqlite")});
    if (!seed.waitForFinished(120000) || seed.exitCode() != 0) {
        std::fprintf(stderr, "the history could not be seeded\n");
        return false;
    }
    apptest::ShowAfterStartup(mainWindow);

    // Open the comparison panel and tick the demo shops in the comparison supplier list.
    mainWindow.foldComparePricesClicked();
    mainWindow.comparePanel().showSupplierListClicked();
    const QList<int> rows = demoRows(sitesFile);
    for (const int row : rows)
        supplierWindow.setTicked(row, true);
    if (!rows.isEmpty())
        supplierWindow.supplierList->scrollToItem(supplierWindow.supplierList->item(rows.last()));
    QCoreApplication::processEvents();
    bool ok = Save(&supplierWindow, out + QStringLiteral("/walkthrough-1-demo-shops.png"));
    supplierWindow.closeClicked();
    QCoreApplication::processEvents();

    // Type the number and press Enter: the brand list offers the brands that have it.
    Control<QLineEdit>(mainWindow, "Edit8")->setText(number);
    mainWindow.comparePanel().partNumberKeyPressed(QLatin1Char('\r'));
    QCoreApplication::processEvents();
    ok = saveWithPopup(&mainWindow, Control<QComboBox>(mainWindow, "ComboBox4")->view()->window(),
                       out + QStringLiteral("/walkthrough-2-number.png")) &&
         ok;

    // Choose the brand: closing the list runs the comparison.
    const int item = Control<QComboBox>(mainWindow, "ComboBox4")
                         ->findText(QLatin1Char('[') + brand + QLatin1Char(']'), Qt::MatchStartsWith);
    if (item < 0) {
        std::fprintf(stderr, "brand %s not offered for %s\n", qPrintable(brand), qPrintable(number));
        return false;
    }
    Control<QComboBox>(mainWindow, "ComboBox4")->setCurrentIndex(item);
    Control<QComboBox>(mainWindow, "ComboBox4")->hidePopup();
    QCoreApplication::processEvents();
    ok = Save(&mainWindow, out + QStringLiteral("/walkthrough-3-prices.png")) && ok;
    for (int r = 0; r < Control<QTableWidget>(mainWindow, "StringGrid1")->rowCount(); ++r) {
        const QTableWidgetItem* price = Control<QTableWidget>(mainWindow, "StringGrid1")->item(r, 0);
        const QTableWidgetItem* supplier = Control<QTableWidget>(mainWindow, "StringGrid1")->item(r, 1);
        if (price && supplier && !supplier->text().isEmpty())
            std::printf("grid: %s %s\n", qPrintable(supplier->text()), qPrintable(price->text()));
    }
    supplierWindow.hide();

    // Ctrl+H: the chosen part's price history, the seeded days and today's comparison.
    mainWindow.history().open();
    if (PriceHistoryWindow* history = mainWindow.history().window()) {
        history->resize(1000, 760);
        QCoreApplication::processEvents();
        ok = Save(history, out + QStringLiteral("/walkthrough-3-history.png")) && ok;
        for (const ShopStatistics& s : history->shownStatistics())
            std::printf("history: %s\n", qPrintable(StatisticsRowTexts(s).join(QStringLiteral(" | "))));
        history->close();
    } else {
        ok = false;
    }

    // The parts tables of the brands that hold the number, priced by the first demo shop.
    const QStringList brands = offeredBrands(Control<QComboBox>(mainWindow, "ComboBox4"));
    QTemporaryDir working(QDir::tempPath() + QStringLiteral("/corvinel-walkthrough-XXXXXX"));
    if (brands.size() < 2 || rows.isEmpty() || !working.isValid()) {
        std::fprintf(stderr, "no two brands for %s, no demo shop or no working folder\n", qPrintable(number));
        return false;
    }
    ok = writePartsTables(windows, brands.mid(0, 2), working.path(), out) && ok;
    ok = priceTables(windows, rows.first(), QStringLiteral("1.2"), out) && ok;
    return ok;
}
} // namespace

int main(int argc, char** argv)
{
    return apptest::RunRendering(argc, argv, 5,
                                 "<output folder> <Sites.json> <brand> <part number> <demo-shop>", render);
}
