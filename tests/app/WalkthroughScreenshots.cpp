// Renders the README's walk-through on the demo catalogue and the demo shop:
//   corvinel_walkthrough_screenshots <output folder> <Sites.json> <brand> <part number>
// The sites file points the demo rows at the running demo shop (scripts/demo-shop sites); the
// settings start fresh, as on a first run.
#include "ScreenshotSupport.h"
#include "app/CorvinelApplication.h"
#include "app/Main.h"
#include "compare/ListBrandsForComparePrices.h"
#include "compare/WaitCompare.h"
#include "harvest/SiteTable.h"
#include "harvest/SitesFile.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QTableWidget>
#include <QTemporaryDir>

#include <cstdio>

using apptest::save;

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
    return save(picture, path);
}
} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    CorvinelApplication app(argc, argv);
    if (!apptest::BeginRendering(argc, argv, 4, "<output folder> <Sites.json> <brand> <part number>"))
        return 2;
    const QString out = QString::fromLocal8Bit(argv[1]);
    const QString sitesFile = QString::fromLocal8Bit(argv[2]);
    const QString brand = QString::fromLocal8Bit(argv[3]);
    const QString number = QString::fromLocal8Bit(argv[4]);
    if (!LoadSitesFile(sitesFile))
        return 1;
    QDir().mkpath(out);

    QTemporaryDir folder;
    MainOptions options = apptest::RenderingOptions(folder);
    TForm1 form1(options);
    TForm3 form3(&form1);
    form3.FormCreate(form1.supplierCaptions(), options.folder);
    TForm4 form4(&form1);
    form1.setCompareWindows(&form3, &form4);
    apptest::ShowAfterStartup(form1);

    // Open the comparison panel and tick the demo shops in the comparison supplier list.
    form1.SpeedButton20Click();
    form1.SpeedButton22Click();
    const QList<int> rows = demoRows(sitesFile);
    for (const int row : rows)
        form3.setTicked(row, true);
    if (!rows.isEmpty())
        form3.CheckListBox1->scrollToItem(form3.CheckListBox1->item(rows.last()));
    QCoreApplication::processEvents();
    bool ok = save(&form3, out + QStringLiteral("/walkthrough-1-demo-shops.png"));
    form3.SpeedButton1Click();
    QCoreApplication::processEvents();

    // Type the number and press Enter: the brand list offers the brands that have it.
    form1.Edit8->setText(number);
    form1.Edit8KeyPress(QLatin1Char('\r'));
    QCoreApplication::processEvents();
    ok = saveWithPopup(&form1, form1.ComboBox4->view()->window(),
                       out + QStringLiteral("/walkthrough-2-number.png")) &&
         ok;

    // Choose the brand: closing the list runs the comparison.
    const int item =
        form1.ComboBox4->findText(QLatin1Char('[') + brand + QLatin1Char(']'), Qt::MatchStartsWith);
    if (item < 0) {
        std::fprintf(stderr, "brand %s not offered for %s\n", qPrintable(brand), qPrintable(number));
        return 1;
    }
    form1.ComboBox4->setCurrentIndex(item);
    form1.ComboBox4->hidePopup();
    QCoreApplication::processEvents();
    ok = save(&form1, out + QStringLiteral("/walkthrough-3-prices.png")) && ok;
    for (int r = 0; r < form1.StringGrid1->rowCount(); ++r) {
        const QTableWidgetItem* price = form1.StringGrid1->item(r, 0);
        const QTableWidgetItem* supplier = form1.StringGrid1->item(r, 1);
        if (price && supplier && !supplier->text().isEmpty())
            std::printf("grid: %s %s\n", qPrintable(supplier->text()), qPrintable(price->text()));
    }
    form3.hide();
    return ok ? 0 : 1;
}
