// The "PREPARATION TABLES" panel with the parts table export in the progress window, and the
// export file list of the "EXPORT PRICES" panel.
#include "Main.h"
#include "MainHistory.h"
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
void showForRun(TForm2& form2, TForm2::Mode mode, WindowRun& run)
{
    form2.setRun(mode, &run);
    form2.show();
    form2.raise();
    form2.activateWindow();
}
} // namespace

void TForm1::connectTablesHandlers()
{
    exportFiles = new ExportFileList(this);
    connect(exportFiles, &ExportFileList::reset, this, &TForm1::showExportFiles);
    connect(exportFiles, &ExportFileList::inserted, this, [this](int position) {
        const QSignalBlocker blocker(CheckListBox3);
        CheckListBox3->insertItem(position,
                                  fileItem(exportFiles->text(position), exportFiles->isChecked(position)));
    });
    connect(exportFiles, &ExportFileList::checkChanged, this, [this](int position) {
        const QSignalBlocker blocker(CheckListBox3);
        if (QListWidgetItem* item = CheckListBox3->item(position))
            item->setCheckState(exportFiles->isChecked(position) ? Qt::Checked : Qt::Unchecked);
    });
    connect(exportFiles, &ExportFileList::textChanged, this, [this](int position) {
        const QSignalBlocker blocker(CheckListBox3);
        if (QListWidgetItem* item = CheckListBox3->item(position))
            item->setText(exportFiles->text(position));
    });
    connect(CheckListBox3, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        exportFiles->setChecked(CheckListBox3->row(item), item->checkState() == Qt::Checked);
    });

    connect(SpeedButton7, &QToolButton::clicked, this, &TForm1::SpeedButton7Click);
    connect(SpeedButton14, &QToolButton::clicked, this, &TForm1::SpeedButton14Click);
    connect(SpeedButton18, &QToolButton::clicked, this, &TForm1::SpeedButton18Click);
    connect(SpeedButton15, &QToolButton::clicked, this, &TForm1::SpeedButton15Click);
    connect(SpeedButton16, &QToolButton::clicked, this, &TForm1::SpeedButton16Click);
}

void TForm1::showExportFiles()
{
    const QSignalBlocker blocker(CheckListBox3);
    CheckListBox3->clear();
    for (int i = 0; i < exportFiles->count(); ++i)
        CheckListBox3->addItem(fileItem(exportFiles->text(i), exportFiles->isChecked(i)));
}

void TForm1::setProgressWindow(TForm2* progressWindow)
{
    m_form2 = progressWindow;
    if (!m_form2)
        return;
    // Both read the controls as they are when their run starts.
    const auto partsTableSettings = [this] {
        PartsTableSettings settings;
        settings.folder = Edit1->text();
        // Typed text that is none of the items selects none.
        settings.separator = PartsTableSeparator(ComboBox3->findText(ComboBox3->currentText()));
        settings.maxRows = PartsTableMaxRows(Edit5->text());
        settings.brandsTitle = Label1->text();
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
        inputs.folderText = Edit1->text();
        inputs.checkedFiles = exportFiles->checkedFileNames();
        inputs.siteTemplate = SiteTemplate(ComboBox2->currentIndex(), m_options.folder);
        inputs.factorText = Edit4->text();
        const QPointer<QCheckBox> zeroOnly = CheckBox1;
        inputs.editOnlyZeroPrices = [zeroOnly] { return zeroOnly && zeroOnly->isChecked(); };
        inputs.supplierIndex = ComboBox2->currentIndex();
        inputs.supplierCaption = ComboBox2->currentText();
        inputs.shopLimits = SiteShopLimits(inputs.supplierIndex);
        // The reports take the parts tables' separator, so they open like the tables.
        inputs.reportSeparator = PartsTableSeparator(ComboBox3->findText(ComboBox3->currentText()));
        inputs.history = m_history->store();
        return inputs;
    };
    m_runs = std::make_unique<ProgressRuns>(
        CON_MYSQL, partsTableSettings,
        m_options.priceSheetOpener ? m_options.priceSheetOpener : PriceSheetOpener(&OpenPriceWorkbook),
        m_options.pageDeadline,
        PriceExportRun::WindowInputs{[this] { return Edit7->text(); }, priceExportInputs,
                                     m_options.transferLimits});
    m_form2->reportError = [](const std::exception& error) { ShowStandardError(error); };
}

void TForm1::SpeedButton7Click()
{
    if (!QFileInfo(Edit1->text()).isDir()) {
        UserDialogs().show(QStringLiteral("Invalid path to the folder to save files !"));
        return;
    }
    SpeedButton12Click();
    if (!m_form2)
        return;
    showForRun(*m_form2, TForm2::PartsTableMode, m_runs->partsTable);
}

void TForm1::SpeedButton14Click()
{
    exportFiles->refresh(Edit1->text());
}

void TForm1::SpeedButton18Click()
{
    exportFiles->toggleAll(selectedRow(CheckListBox3));
}

void TForm1::SpeedButton15Click()
{
    exportFiles->openSelected(Edit1->text(), selectedRow(CheckListBox3));
}

void TForm1::SpeedButton16Click()
{
    if (exportFiles->isEmpty() || !QFileInfo(Edit1->text()).isDir()) {
        UserDialogs().show(QStringLiteral("Invalid path to the folder with files !"));
        return;
    }
    if (ComboBox2->currentIndex() < 0) {
        UserDialogs().show(QStringLiteral("Need select suplier for export prices !"));
        return;
    }
    // A field that is no number prices with 1; 0 or below would write 0 or negative prices.
    if (const std::optional<double> factor = ParsePriceText(Edit4->text()); factor && *factor <= 0) {
        UserDialogs().show(QStringLiteral("The value for multiplying the price must be a number above 0 !"));
        return;
    }
    if (!m_form2)
        return;
    showForRun(*m_form2, TForm2::PriceExportMode, m_runs->checkedPriceExport);
}
