// One day of the price history, as a user sees it: the main window on a program folder that stays
// between runs compares a part at the demo shops, then opens the part's history (Ctrl+H), renders it
// and prints its table. Run it on two days (CORVINEL_HISTORY_NOW and the demo shop's date) to see
// the history grow:
//   corvinel_history_day_screenshot <program folder> <picture.png> <Sites.json> <brand> <part number>
#include "ScreenshotSupport.h"
#include "app/Main.h"
#include "harvest/SitesFile.h"
#include "history/PriceHistoryWindow.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTableWidget>

#include <cstdio>

namespace {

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
    TForm1& form1 = windows.form1;
    apptest::ShowAfterStartup(form1);
    form1.SpeedButton20Click();
    if (const std::optional<SiteSettings> settings = ReadSitesFile(sitesFile)) {
        for (const int row : settings->keys())
            windows.form3.setTicked(row, true);
    }
    form1.Edit8->setText(number);
    form1.Edit8KeyPress(QLatin1Char('\r'));
    const int item =
        form1.ComboBox4->findText(QLatin1Char('[') + brand + QLatin1Char(']'), Qt::MatchStartsWith);
    if (item < 0)
        return false;
    form1.ComboBox4->setCurrentIndex(item);
    form1.ComboBox4->hidePopup();
    QCoreApplication::processEvents();
    for (int r = 0; r < form1.StringGrid1->rowCount(); ++r) {
        const QTableWidgetItem* price = form1.StringGrid1->item(r, 0);
        const QTableWidgetItem* supplier = form1.StringGrid1->item(r, 1);
        if (price && supplier && !supplier->text().isEmpty())
            std::printf("grid: %s %s\n", qPrintable(supplier->text()), qPrintable(price->text()));
    }
    form1.ActionPriceHistory->trigger();
    PriceHistoryWindow* history = form1.priceHistoryWindow();
    if (!history)
        return false;
    history->resize(1000, 640);
    QCoreApplication::processEvents();
    for (const Observation& o : history->shownObservations())
        std::printf("observation: %s %s %s\n", qPrintable(ObservationTimeText(o.observedMs)),
                    qPrintable(o.shop), o.price ? qPrintable(QString::number(*o.price)) : "-");
    for (const ShopStatistics& s : history->shownStatistics())
        std::printf("history: %s\n", qPrintable(StatisticsRowTexts(s).join(QStringLiteral(" | "))));
    return apptest::save(history, picture);
}

} // namespace

int main(int argc, char** argv)
{
    return apptest::RunRendering(argc, argv, 5,
                                 "<program folder> <picture.png> <Sites.json> <brand> <part number>", render);
}
