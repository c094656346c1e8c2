// The two runs of the progress window: the parts table export of the "PREPARATION TABLES" panel
// and the price export of the "EXPORT PRICES" panel.
#include "MainHistory.h"
#include "MainWindow.h"
#include "ProgressRuns.h"

#include "ComparePanel.h"
#include "ErrorReport.h"
#include "ExportPricesPanel.h"
#include "catalogue/CatalogueConnection.h"
#include "catalogue/CatalogueLists.h"
#include "export/ExportFileList.h"
#include "export/PriceExportRun.h"
#include "export/WorkbookPriceSheet.h"
#include "harvest/PriceJob.h"
#include "harvest/SiteTable.h"
#include "history/PriceHistory.h"
#include "platform/Dialogs.h"
#include "tables/PartsTableExport.h"
#include "tables/PartsTableRun.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace {
// The progress window in front, set for its run; the run starts when the window is activated.
void showForRun(ProgressWindow& progressWindow, ProgressWindow::Mode mode, WindowRun& run)
{
    // Mode and run are set before the window shows, because activation starts the run; raise and
    // activateWindow also bring an already open window to the front.
    progressWindow.setRun(mode, &run);
    progressWindow.show();
    progressWindow.raise();
    progressWindow.activateWindow();
}
} // namespace

void MainWindow::connectTablesHandlers()
{
    // The panel reads the folder field at each call, not a copy made now.
    m_exportPricesPanel->folder = [this] { return workingFolderField->text(); };
    // A list of the folder typed before would have its files priced as if they lay in the new one.
    connect(workingFolderField, &QLineEdit::textChanged, &m_exportPricesPanel->files(),
            &ExportFileList::folderChanged);
    connect(exportTablesButton, &QToolButton::clicked, this, &MainWindow::exportPartsTablesClicked);
    connect(m_exportPricesPanel->exportButton(), &QToolButton::clicked, this,
            &MainWindow::exportPricesClicked);
    connect(m_exportPricesPanel->matrixButton(), &QToolButton::clicked, this,
            &MainWindow::supplierMatrixClicked);
}

void MainWindow::setProgressWindow(ProgressWindow* progressWindow)
{
    // Without a progress window no runs are built; each click handler checks m_progressWindow
    // before touching m_runs.
    m_progressWindow = progressWindow;
    if (!m_progressWindow)
        return;
    // Both read the controls as they are when their run starts.
    const auto partsTableSettings = [this] {
        PartsTableSettings settings;
        settings.folder = workingFolderField->text();
        // Typed text that is none of the items selects none.
        settings.separator = PartsTableSeparator(separatorBox->findText(separatorBox->currentText()));
        settings.maxRows = PartsTableMaxRows(maxRowsField->text());
        settings.brandsTitle = brandsTitle->text();
        // Only ticked brands and trade groups are passed, with their catalogue numbers, in the
        // lists' order.
        for (const CatalogueItem& item : catalogueLists->brands().items()) {
            if (item.ticked)
                settings.brands << PartsTableBrand{item.text, item.number};
        }
        for (const CatalogueItem& item : catalogueLists->tradeGroups().items()) {
            if (item.ticked)
                settings.tradeGroups << item.number;
        }
        // The name lookup captures the lists pointer, so names are read from the lists while the
        // run asks for them.
        const CatalogueLists* lists = catalogueLists;
        settings.tradeGroupName = [lists](int gaid) { return lists->tradeGroupName(gaid); };
        return settings;
    };
    const auto priceExportInputs = [this] {
        PriceExportInputs inputs;
        inputs.folderText = workingFolderField->text();
        inputs.checkedFiles = m_exportPricesPanel->files().checkedFileNames();
        inputs.site = SiteRowFields(supplierBox->currentIndex(), m_options.folder);
        inputs.factorText = priceFactorField->text();
        // The tick is read when the run asks; if the panel is gone by then, the answer is false
        // rather than a call on a deleted panel.
        const QPointer<ExportPricesPanel> panel = m_exportPricesPanel;
        inputs.editOnlyZeroPrices = [panel] { return panel && panel->editsOnlyZeroPrices(); };
        inputs.supplierIndex = supplierBox->currentIndex();
        inputs.supplierCaption = supplierBox->currentText();
        inputs.shopLimits = SiteShopLimits(inputs.supplierIndex);
        // The reports take the parts tables' separator, so they open like the tables.
        inputs.reportSeparator = PartsTableSeparator(separatorBox->findText(separatorBox->currentText()));
        // The run writes to the same store that the history window reads.
        inputs.history = m_history->store();
        return inputs;
    };
    // The shops are those ticked in the comparison's supplier list, as the comparison asks them.
    const auto matrixInputs = [this] {
        SupplierMatrixInputs inputs;
        inputs.folderText = workingFolderField->text();
        inputs.checkedFiles = m_exportPricesPanel->files().checkedFileNames();
        const ComparePanel& shops = comparePanel();
        // Each ticked supplier i brings its caption, site fields and limits for that same index;
        // ticks at 0 and 2 give two shops numbered 0 and 2.
        for (int i = 0; i < shops.compareSupplierCount(); ++i)
            if (shops.isCompareSupplierTicked(i))
                inputs.shops << MatrixShop{i, shops.compareSupplierCaption(i),
                                           SiteRowFields(i, m_options.folder), SiteShopLimits(i)};
        inputs.factorText = priceFactorField->text();
        // The thread count here is per shop, derived from the same field as the price export's
        // count.
        inputs.threadsPerShop = ExportThreadCount(threadCountField->text());
        inputs.changedCopy = m_exportPricesPanel->makesMatrixCopy();
        inputs.history = m_history->store();
        return inputs;
    };
    // The lambdas are stored, not called, so each run reads the controls as they are when it
    // starts; an empty opener in the options falls back to OpenPriceWorkbook.
    m_runs = std::make_unique<ProgressRuns>(
        catalogueConnection, partsTableSettings,
        m_options.priceSheetOpener ? m_options.priceSheetOpener : PriceSheetOpener(&OpenPriceWorkbook),
        m_options.pageDeadline,
        PriceExportRun::WindowInputs{[this] { return threadCountField->text(); }, priceExportInputs,
                                     m_options.transferLimits},
        SupplierMatrixRun::WindowInputs{matrixInputs, m_options.transferLimits});
    // An error from any run is shown with the standard error dialog.
    m_progressWindow->reportError = [](const std::exception& error) { ShowStandardError(error); };
}

void MainWindow::exportPartsTablesClicked()
{
    // The parts tables need an existing folder; the text is not trimmed.
    if (!QFileInfo(workingFolderField->text()).isDir()) {
        UserDialogs().show(QStringLiteral("Invalid path to the folder to save files !"));
        return;
    }
    // Reconnecting first loads lists that were missing at start-up, so the tables use current
    // ticks.
    reconnectClicked();
    if (!m_progressWindow)
        return;
    showForRun(*m_progressWindow, ProgressWindow::PartsTableMode, m_runs->partsTable);
}

void MainWindow::exportPricesClicked()
{
    // Both price runs need a non-empty file list and an existing folder.
    if (m_exportPricesPanel->files().isEmpty() || !QFileInfo(workingFolderField->text()).isDir()) {
        UserDialogs().show(QStringLiteral("Invalid path to the folder with files !"));
        return;
    }
    // Index -1 means no supplier, which the site fields and limits below cannot use.
    if (supplierBox->currentIndex() < 0) {
        UserDialogs().show(QStringLiteral("Need select suplier for export prices !"));
        return;
    }
    // A field that is no number prices with 1; 0 or below would write 0 or negative prices.
    if (const std::optional<double> factor = ParsePriceText(priceFactorField->text());
        factor && *factor <= 0) {
        UserDialogs().show(QStringLiteral("The value for multiplying the price must be a number above 0 !"));
        return;
    }
    if (!m_progressWindow)
        return;
    showForRun(*m_progressWindow, ProgressWindow::PriceExportMode, m_runs->checkedPriceExport);
}

void MainWindow::supplierMatrixClicked()
{
    if (m_exportPricesPanel->files().isEmpty() || !QFileInfo(workingFolderField->text()).isDir()) {
        UserDialogs().show(QStringLiteral("Invalid path to the folder with files !"));
        return;
    }
    const ComparePanel& shops = comparePanel();
    bool anyTicked = false;
    // The loop stops at the first ticked supplier.
    for (int i = 0; i < shops.compareSupplierCount() && !anyTicked; ++i)
        anyTicked = shops.isCompareSupplierTicked(i);
    if (!anyTicked) {
        UserDialogs().show(NoSupplierMessage);
        return;
    }
    // The same factor rule as the price export applies: "-2" stops here, while text that is no
    // number goes on.
    if (const std::optional<double> factor = ParsePriceText(priceFactorField->text());
        factor && *factor <= 0) {
        UserDialogs().show(QStringLiteral("The value for multiplying the price must be a number above 0 !"));
        return;
    }
    if (!m_progressWindow)
        return;
    // The matrix run uses the price export's mode of the progress window, but its own run.
    showForRun(*m_progressWindow, ProgressWindow::PriceExportMode, m_runs->checkedMatrix);
}
