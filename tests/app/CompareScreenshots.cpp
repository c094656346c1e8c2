// Renders the main window after a price comparison and the filled comparison supplier list:
//   corvinel_compare_screenshots <output folder>
// A local HTTP server stands in for the shops; the part comes from the demo catalogue when it is
// reachable, otherwise the brand list gets one made-up item.
#include "ScreenshotSupport.h"
#include "app/CorvinelApplication.h"
#include "app/MainWindow.h"
#include "catalogue/CatalogueConnection.h"
#include "catalogue/CatalogueQuery.h"
#include "compare/CompareSupplierListWindow.h"
#include "compare/CompareWaitWindow.h"
#include "harvest/SiteTable.h"
#include "tests/fixtures/TestHttpServer.h"

#include <QComboBox>
#include <QLineEdit>
#include <QToolButton>

#include <cstdio>
#include <exception>

namespace {
using apptest::Control;
using apptest::Save;

// A part number of the catalogue, or nothing when it cannot be read.
QString someCatalogueNumber(CatalogueConnection& connection)
{
    if (!connection.isOpen())
        return {};
    try {
        CatalogueQuery& query = connection.query();
        query.run({QStringLiteral("SELECT P.CODEPART AS CODE FROM PARTS AS P"),
                   QStringLiteral("  JOIN SUPPLIERS AS S ON (S.SUPID = P.SUPID)"),
                   QStringLiteral("ORDER BY P.ARTID LIMIT 1")});
        const QString code = query.eof() ? QString() : query.fieldAsString(QStringLiteral("CODE"));
        query.close();
        return code;
    } catch (const std::exception&) {
        return {};
    }
}

bool render(const QStringList& arguments)
{
    // Each shop answers with its own price; the last one is too slow for the page deadline.
    const QList<int> shops{0, 3, 12, 20, 44};
    fixtures::TestHttpServer server;
    server.route("*", [](const fixtures::HttpRequestRecord& request) {
        const int row = QString::fromLatin1(request.path().mid(4)).toInt();
        if (row == 44) {
            fixtures::HttpReply reply = fixtures::HttpReply::ok(QByteArray(64, ' '));
            reply.chunkBytes = 8;
            reply.delayBetweenChunksMs = 1500;
            return reply;
        }
        const QByteArray price = QByteArray::number(18.4 + row * 0.73, 'f', 2);
        return fixtures::HttpReply::ok("<div class=\"offer\"><b>" + price + "</b></div>");
    });
    SetSiteTableOverride([&server](int row) {
        return MakeSiteTemplate({server.baseUrl(),
                                 server.url(QStringLiteral("/row%1?c={_codepart_}").arg(row)),
                                 QStringLiteral("<div class=\"offer\">"), std::nullopt, std::nullopt,
                                 QStringLiteral("<b>{_price_}</b>")});
    });

    const QString out = arguments.at(0);
    apptest::RenderedWindows windows(
        [](MainOptions& options) { options.pageDeadline = std::chrono::milliseconds(1000); });
    MainWindow& mainWindow = windows.mainWindow;
    CompareSupplierListWindow& supplierWindow = windows.supplierWindow;
    apptest::ShowAfterStartup(mainWindow);

    for (const int row : shops)
        supplierWindow.setTicked(row, true);
    Control<QLineEdit>(mainWindow, "Edit4")->setText(QStringLiteral("1,2"));
    mainWindow.foldComparePricesClicked();

    const QString number = someCatalogueNumber(*mainWindow.catalogueConnection);
    if (!number.isEmpty()) {
        Control<QLineEdit>(mainWindow, "Edit8")->setText(number);
        mainWindow.comparePanel().partNumberKeyPressed(QLatin1Char('\r'));
    }
    if (Control<QComboBox>(mainWindow, "ComboBox4")->count() > 1) {
        // As if the user picked the first brand: the close-up runs the comparison.
        Control<QComboBox>(mainWindow, "ComboBox4")->setCurrentIndex(1);
        Control<QComboBox>(mainWindow, "ComboBox4")->hidePopup();
    } else {
        Control<QLineEdit>(mainWindow, "Edit8")->setText(QStringLiteral("0 986 424 815"));
        Control<QComboBox>(mainWindow, "ComboBox4")
            ->addItem(QStringLiteral("[BOSCH] >0 986 424 815< - Brake pad set"));
        Control<QComboBox>(mainWindow, "ComboBox4")->setCurrentIndex(1);
        Control<QToolButton>(mainWindow, "SpeedButton23")->click();
    }
    QCoreApplication::processEvents();

    bool ok = Save(&mainWindow, out + QStringLiteral("/compare-grid.png"));
    mainWindow.comparePanel().showSupplierListClicked();
    QCoreApplication::processEvents();
    ok = Save(&supplierWindow, out + QStringLiteral("/compare-supplier-list-filled.png")) && ok;
    supplierWindow.hide(); // not closed: the ticks set here are not the user's
    SetSiteTableOverride({});
    return ok;
}
} // namespace

int main(int argc, char** argv)
{
    return apptest::RunRendering(argc, argv, 1, "<output folder>", render);
}
