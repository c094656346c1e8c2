// The catalogue connection and lists of the main window, mirrored into their controls.
#include "MainWindow.h"

#include "ComparePanel.h"
#include "catalogue/CatalogueConnection.h"
#include "catalogue/CatalogueLists.h"
#include "catalogue/StatusLine.h"
#include "catalogue/TecDocConnection.h"
#include "settings/SettingsStore.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>

namespace {
// Adapts the window's status text to the StatusLine that the catalogue lists report through; it
// keeps a plain pointer back to the window, which holds this object in m_statusLine.
class MainStatusLine final : public StatusLine
{
public:
    explicit MainStatusLine(MainWindow* form) : m_form(form) {}
    QString text() const override { return m_form->statusText(); }
    void setText(const QString& text) override { m_form->setStatusText(text); }

private:
    MainWindow* m_form;
};

void fillCheckList(QListWidget* list, const SortedItemList& items)
{
    // Signals stay blocked while the list is refilled, so setting each row's check state is not
    // sent back through itemChanged as a user tick.
    const QSignalBlocker blocker(list);
    list->clear();
    // Rows are added in the list's own item order, so a row index equals the item's index, which
    // the itemChanged handlers rely on.
    for (const CatalogueItem& item : items.items()) {
        auto* row = new QListWidgetItem(item.text, list);
        row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        row->setCheckState(item.ticked ? Qt::Checked : Qt::Unchecked);
    }
}
} // namespace

void MainWindow::connectCatalogue()
{
    m_statusLine = std::make_unique<MainStatusLine>(this);
    catalogueConnection = new CatalogueConnection(this);
    // Timeouts come from the settings file at settingsPath() when the connection is made.
    catalogueConnection->setTimeouts(ReadCatalogueTimeouts(SettingsStore(settingsPath())));
    catalogueLists = new CatalogueLists(this);
    m_comparePanel->setCatalogue(catalogueConnection, catalogueLists);
    connect(catalogueConnection, &CatalogueConnection::statusText, this, &MainWindow::setStatusText);
    connect(catalogueLists, &CatalogueLists::languagesChanged, this, &MainWindow::showLanguages);
    connect(catalogueLists, &CatalogueLists::brandsChanged, this, &MainWindow::showBrands);
    connect(catalogueLists, &CatalogueLists::tradeGroupsChanged, this, &MainWindow::showTradeGroups);

    // A user tick is passed back by row position; this works only because fillCheckList keeps rows
    // and items in the same order.
    connect(brandList, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        catalogueLists->setBrandTicked(brandList->row(item), item->checkState() == Qt::Checked);
    });
    connect(tradeGroupList, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        catalogueLists->setTradeGroupTicked(tradeGroupList->row(item), item->checkState() == Qt::Checked);
    });
    // activated fires on a user choice only, not when showLanguages sets the index.
    connect(languageBox, &QComboBox::activated, this, &MainWindow::languageChanged);
    connect(languageBox, &QComboBox::editTextChanged, this, [this](const QString& text) {
        // The flag set by showLanguages keeps its own writes from being sent to the lists as if
        // typed.
        if (!m_mirroring)
            catalogueLists->setLanguageFieldText(text);
    });
}

void MainWindow::showLanguages()
{
    // The refill runs clear, add, index and then edit text, so the lists' field text replaces
    // whatever setCurrentIndex put in the editable box.
    m_mirroring = true;
    {
        const QSignalBlocker blocker(languageBox);
        languageBox->clear();
        languageBox->addItems(catalogueLists->languages().texts());
        languageBox->setCurrentIndex(catalogueLists->selectedLanguage());
        languageBox->setEditText(catalogueLists->languageFieldText());
    }
    m_mirroring = false;
}

void MainWindow::showBrands()
{
    fillCheckList(brandList, catalogueLists->brands());
}

void MainWindow::showTradeGroups()
{
    fillCheckList(tradeGroupList, catalogueLists->tradeGroups());
}

void MainWindow::languageChanged(int position)
{
    // The change takes the connection, the status line and the program folder, so the lists can
    // load and report with them.
    catalogueLists->changeExportLanguage(position, *catalogueConnection, *m_statusLine, m_options.folder);
}

void MainWindow::reconnectClicked()
{
    // During start-up the lists have just been restored and any failure reported.
    if (!catalogueConnection->Reconnect() || !m_startupDone)
        return;
    // A start without the server left lists empty: the server back, they load now.
    if (!catalogueLists->hasMissingLists())
        return;
    // The data version is read only while it is still empty, and a failure leaves it empty for
    // loadMissing.
    try {
        if (catalogueDataVersion.isEmpty())
            catalogueDataVersion = catalogueConnection->readDataVersion();
    } catch (const AppError&) {
        // The lists below report the server's trouble once.
    }
    catalogueLists->loadMissing(*catalogueConnection, catalogueDataVersion, *m_statusLine);
    // The field shows the version the lists hold after loading, not the one read above.
    dataVersionField->setText(catalogueLists->displayedDataVersion());
}

void MainWindow::closeConnections()
{
    // The catalogue connection closes before the TecDoc one.
    catalogueConnection->Disconnect();
    tecDocConnection->Close();
}
