// The "PREPARATION TABLES" panel with the parts table export in the progress window, and the
// export file list of the "EXPORT PRICES" panel.
#include "MainHistory.h"
#include "MainWindow.h"
#include "ProgressRuns.h"

#include "ErrorReport.h"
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

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>
#include <QToolButton>

namespace {
QListWidgetItem* fileItem(const QString& text, bool checked)
{
    auto* item = new QListWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    return item;
}

// The selected row; a row can be current without being selected.
int selectedRow(const QListWidget* list)
{
    const QList<QListWidgetItem*> selected = list->selectedItems();
    return selected.isEmpty() ? -1 : list->row(selected.first());
}

// The progress window in front, set for its run; the run starts when the window is activated.
void showForRun(ProgressWindow& progressWindow, ProgressWindow::Mode mode, WindowRun& run)
{
    progressWindow.setRun(mode, &run);
    progressWindow.show();
    progressWindow.raise();
    progressWindow.activateWindow();
}
} // namespace

void MainWindow::connectTablesHandlers()
{
    exportFiles = new ExportFileList(this);
    connect(exportFiles, &ExportFileList::reset, this, &MainWindow::showExportFiles);
    connect(exportFiles, &ExportFileList::inserted, this, [this](int position) {
        const QSignalBlocker blocker(fileList);
        fileList->insertItem(position,
                             fileItem(exportFiles->text(position), exportFiles->isChecked(position)));
    });
    connect(exportFiles, &ExportFileList::checkChanged, this, [this](int position) {
        const QSignalBlocker blocker(fileList);
        if (QListWidgetItem* item = fileList->item(position))
            item->setCheckState(exportFiles->isChecked(position) ? Qt::Checked : Qt::Unchecked);
    });
    connect(exportFiles, &ExportFileList::textChanged, this, [this](int position) {
        const QSignalBlocker blocker(fileList);
        if (QListWidgetItem* item = fileList->item(position))
            item->setText(exportFiles->text(position));
    });
    connect(fileList, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        exportFiles->setChecked(fileList->row(item), item->checkState() == Qt::Checked);
    });

    connect(exportTablesButton, &QToolButton::clicked, this, &MainWindow::exportPartsTablesClicked);
    connect(refreshFilesButton, &QToolButton::clicked, this, &MainWindow::refreshFileListClicked);
    connect(tickAllFilesButton, &QToolButton::clicked, this, &MainWindow::tickAllFilesClicked);
    connect(openFileButton, &QToolButton::clicked, this, &MainWindow::openSelectedFileClicked);
    connect(exportPricesButton, &QToolButton::clicked, this, &MainWindow::exportPricesClicked);
}

void MainWindow::showExportFiles()
{
    const QSignalBlocker blocker(fileList);
    fileList->clear();
    for (int i = 0; i < exportFiles->count(); ++i)
        fileList->addItem(fileItem(exportFiles->text(i), exportFiles->isChecked(i)));
}

void MainWindow::setProgressWindow(ProgressWindow* progressWindow)
{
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
        for (const CatalogueItem& item : catalogueLists->brands().items()) {
            if (item.ticked)
                settings.brands << PartsTableBrand{item.text, item.number};
        }
        for (const CatalogueItem& item : catalogueLists->tradeGroups().items()) {
            if (item.ticked)
                settings.tradeGroups << item.number;
        }
        const CatalogueLists* lists = catalogueLists;
        settings.tradeGroupName = [lists](int gaid) { return lists->tradeGroupName(gaid); };
        return settings;
    };
    const auto priceExportInputs = [this] {
        PriceExportInputs inputs;
        inputs.folderText = workingFolderField->text();
        inputs.checkedFiles = exportFiles->checkedFileNames();
        inputs.siteTemplate = SiteTemplate(supplierBox->currentIndex(), m_options.folder);
        inputs.factorText = priceFactorField->text();
        const QPointer<QCheckBox> zeroOnly = zeroPricesOnlyBox;
        inputs.editOnlyZeroPrices = [zeroOnly] { return zeroOnly && zeroOnly->isChecked(); };
        inputs.supplierIndex = supplierBox->currentIndex();
        inputs.supplierCaption = supplierBox->currentText();
        inputs.shopLimits = SiteShopLimits(inputs.supplierIndex);
        // The reports take the parts tables' separator, so they open like the tables.
        inputs.reportSeparator = PartsTableSeparator(separatorBox->findText(separatorBox->currentText()));
        inputs.history = m_history->store();
        return inputs;
    };
    m_runs = std::make_unique<ProgressRuns>(
        catalogueConnection, partsTableSettings,
        m_options.priceSheetOpener ? m_options.priceSheetOpener : PriceSheetOpener(&OpenPriceWorkbook),
        m_options.pageDeadline,
        PriceExportRun::WindowInputs{[this] { return threadCountField->text(); }, priceExportInputs,
                                     m_options.transferLimits});
    m_progressWindow->reportError = [](const std::exception& error) { ShowStandardError(error); };
}

void MainWindow::exportPartsTablesClicked()
{
    if (!QFileInfo(workingFolderField->text()).isDir()) {
        UserDialogs().show(QStringLiteral("Invalid path to the folder to save files !"));
        return;
    }
    reconnectClicked();
    if (!m_progressWindow)
        return;
    showForRun(*m_progressWindow, ProgressWindow::PartsTableMode, m_runs->partsTable);
}

void MainWindow::refreshFileListClicked()
{
    exportFiles->refresh(workingFolderField->text());
}

void MainWindow::tickAllFilesClicked()
{
    exportFiles->toggleAll(selectedRow(fileList));
}

void MainWindow::openSelectedFileClicked()
{
    exportFiles->openSelected(workingFolderField->text(), selectedRow(fileList));
}

void MainWindow::exportPricesClicked()
{
    if (exportFiles->isEmpty() || !QFileInfo(workingFolderField->text()).isDir()) {
        UserDialogs().show(QStringLiteral("Invalid path to the folder with files !"));
        return;
    }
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
