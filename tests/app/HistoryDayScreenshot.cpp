// One day of the price history, as a user sees it: the main window on a program folder that stays
// between runs compares a part at the demo shops, then opens the part's history (Ctrl+H), renders it
// and prints its table. Run it on two days (CORVINEL_HISTORY_NOW and the demo shop's date) to see
// the history grow. With a working folder it then prices every .csv table there with the first demo
// shop and prints the progress window's last status:
//   corvinel_history_day_screenshot <program folder> <picture.png> <Sites.json> <brand> <part number>
//                                   [<working folder>]
#include "FindControl.h"
#include "ScreenshotSupport.h"
#include "app/ComparePanel.h"
#include "app/MainHistory.h"
#include "app/MainWindow.h"
#include "harvest/SitesFile.h"
#include "history/PriceHistoryWindow.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTableWidget>
#include <QToolButton>

#include <cstdio>

namespace {

using apptest::Control;

bool render(const QStringList& arguments)
{
    const QString folder = QDir(arguments.at(0)).absolutePath() + QLatin1Char('/');
    const QString picture = arguments.at(1);
    const QString sitesFile = arguments.at(2);
    const QString brand = arguments.at(3);
    const QString number = arguments.at(4);
    if (!LoadSitesFile(sitesFile))
        return false;
    apptest::RenderedWindows windows([&folder](MainOptions& options) { options.folder = folder; });
    MainWindow& mainWindow = windows.mainWindow;
    apptest::ShowAfterStartup(mainWindow);
    mainWindow.foldComparePricesClicked();
    if (const std::optional<SiteSettings> settings = ReadSitesFile(sitesFile)) {
        for (const int row : settings->keys())
            windows.supplierWindow.setTicked(row, true);
    }
    Control<QLineEdit>(mainWindow, "Edit8")->setText(number);
    mainWindow.comparePanel().partNumberKeyPressed(QLatin1Char('\r'));
    auto* brandList = Control<QComboBox>(mainWindow, "ComboBox4");
    const int item = brandList->findText(QLatin1Char('[') + brand + QLatin1Char(']'), Qt::MatchStartsWith);
    if (item < 0)
        return false;
    brandList->setCurrentIndex(item);
    brandList->hidePopup();
    QCoreApplication::processEvents();
    auto* grid = Control<QTableWidget>(mainWindow, "StringGrid1");
    for (int r = 0; r < grid->rowCount(); ++r) {
        const QTableWidgetItem* price = grid->item(r, 0);
        const QTableWidgetItem* supplier = grid->item(r, 1);
        if (price && supplier && !supplier->text().isEmpty())
            std::printf("grid: %s %s\n", qPrintable(supplier->text()), qPrintable(price->text()));
    }
    Control<QAction>(mainWindow, "ActionPriceHistory")->trigger();
    PriceHistoryWindow* history = mainWindow.history().window();
    if (!history)
        return false;
    history->resize(1000, 640);
    QCoreApplication::processEvents();
    for (const Observation& o : history->shownObservations())
        std::printf("observation: %s %s %s\n", qPrintable(ObservationTimeText(o.observedMs)),
                    qPrintable(o.shop), o.price ? qPrintable(QString::number(*o.price)) : "-");
    for (const ShopStatistics& s : history->shownStatistics())
        std::printf("history: %s\n", qPrintable(StatisticsRowTexts(s).join(QStringLiteral(" | "))));
    bool ok = apptest::Save(history, picture);
    history->close();
    if (arguments.size() < 6)
        return ok;

    Control<QLineEdit>(mainWindow, "Edit1")->setText(arguments.at(5));
    mainWindow.refreshFileListClicked();
    auto* files = Control<QListWidget>(mainWindow, "CheckListBox3");
    for (int i = 0; i < files->count(); ++i) {
        QListWidgetItem* file = files->item(i);
        if (file->text().endsWith(QStringLiteral(".csv")))
            file->setCheckState(Qt::Checked);
    }
    if (const std::optional<SiteSettings> settings = ReadSitesFile(sitesFile);
        settings && !settings->isEmpty())
        Control<QComboBox>(mainWindow, "ComboBox2")->setCurrentIndex(settings->keys().first());
    mainWindow.supplierChanged();
    Control<QLineEdit>(mainWindow, "Edit4")->setText(QStringLiteral("1"));
    Control<QToolButton>(mainWindow, "SpeedButton16")->click();
    ok = apptest::WaitForRunEnd(windows.progressWindow) && ok;
    std::printf("last status: %s\n", qPrintable(Control<QLabel>(windows.progressWindow, "Label2")->text()));
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    return apptest::RunRendering(argc, argv, 5,
                                 "<program folder> <picture.png> <Sites.json> <brand> <part number>", render);
}
