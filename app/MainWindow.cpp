/*
 * Builds the main window, wires its controls and carries it through showing, activation and
 * closing. The constructor makes the price history and alerts helpers around the controls from
 * buildControls, and connectHandlers ties buttons, combo boxes and panel height changes to the
 * handlers below. The start-up runs once, deferred from the first show; later activations only
 * extend the caption, and a close waits while the window is disabled or busy, then saves. Open or
 * closed panels are read from their button captions and turned into heights by PanelFolding. The
 * supplier, help, update and debug handlers pass the program folder or update host to free
 * functions.
 */
#include "MainWindow.h"

#include "ComparePanel.h"
#include "ErrorReport.h"
#include "ExportPricesPanel.h"
#include "MainAlerts.h"
#include "MainHistory.h"
#include "MainWidgets.h"
#include "ProgressRuns.h"
#include "catalogue/StatusLine.h"
#include "catalogue/TecDocConnection.h"
#include "export/ExportFileList.h"
#include "export/PriceExportRun.h"
#include "harvest/DebugLog.h"
#include "harvest/SiteTable.h"
#include "history/PriceHistory.h"
#include "maint/HelpText.h"
#include "maint/Links.h"
#include "platform/Dialogs.h"
#include "platform/EventPump.h"
#include "platform/ListTicks.h"
#include "settings/SettingsFiles.h"

#include "Deployment.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

MainOptions MainOptions::defaults()
{
    MainOptions options;
    options.folder = ProgramFolder();
    options.updateHost = QString::fromUtf8(Deployment::UpdateHost);
    options.programVersion = QString::fromUtf8(Deployment::ProgramVersion);
    // Reads the updateHost assigned two lines above, so these assignments must keep their order.
    options.update = UpdateSettings::defaults(options.updateHost);
    return options;
}

MainWindow::MainWindow(const MainOptions& options, QWidget* parent)
    : QWidget(parent), m_options(options), m_busy([this] { close(); })
{
    m_history = std::make_unique<MainHistory>(MainHistory::Setup{
        this, m_options.folder, settingsPath(),
        [this](const QString& text) {
            setStatusText(text);
            UserDialogs().show(text, Dialogs::Icon::Warning);
        },
        [this] {
            // The lambda reads workingFolderField, which only exists after buildControls, so the
            // history must not call it during its own construction; an empty field gives an empty
            // path rather than a folder path built from nothing.
            return workingFolderField->text().isEmpty() ? QString()
                                                        : WorkingFolderPath(workingFolderField->text());
        }});
    buildControls();
    // The opener holds a raw pointer rather than this; it stays valid because the destructor
    // resets the alerts before the history they point into.
    MainHistory* history = m_history.get();
    // Needs statusLabel, so it can only be made after buildControls.
    m_alerts = std::make_unique<MainAlerts>(MainAlerts::Setup{
        this, statusLabel, m_history->store(), [this](const QString& text) { setStatusText(text); },
        [history](const QString& brand, const QString& part) { history->openPart(brand, part); }});
    m_alerts->connectOpener(alertsAction);
    m_comparePanel->openAlerts = [this] { m_alerts->open(); };
    connectCatalogue();
    connectMaintenance();
    // Centres on the primary screen using the size buildControls gave; with no primary screen the
    // window keeps its default position.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    prepareOnCreate();
}

MainWindow::~MainWindow()
{
    // Written out before the windows go: its notices are delivered to this window.
    m_alerts.reset();
    m_history.reset();
}

void MainWindow::connectHandlers()
{
    // A fold panel that changes height makes the whole window rearrange, as a resize does.
    connect(m_panelSettingData, &FoldPanel::panelHeightChanged, this, &MainWindow::arrangeWindow);
    connect(m_panelExportSettings, &FoldPanel::panelHeightChanged, this, &MainWindow::arrangeWindow);

    connect(settingDataFoldButton, &QToolButton::clicked, this, &MainWindow::foldSettingDataClicked);
    connect(exportSettingsFoldButton, &QToolButton::clicked, this, &MainWindow::foldExportSettingsClicked);
    connect(brandsFoldButton, &QToolButton::clicked, this, &MainWindow::foldBrandsClicked);
    connect(tradeGroupsFoldButton, &QToolButton::clicked, this, &MainWindow::foldTradeGroupsClicked);
    connect(preparationFoldButton, &QToolButton::clicked, this, &MainWindow::foldPreparationTablesClicked);
    connect(m_exportPricesPanel->foldButton(), &QToolButton::clicked, this,
            &MainWindow::foldExportPricesClicked);
    connect(m_comparePanel->foldButton(), &QToolButton::clicked, this, &MainWindow::foldComparePricesClicked);
    connect(tickAllInListButton, &QToolButton::clicked, this, &MainWindow::tickAllInListClicked);
    connect(explainThreadsButton, &QToolButton::clicked, this, &MainWindow::explainThreadsClicked);
    connect(explainFactorButton, &QToolButton::clicked, this, &MainWindow::explainFactorClicked);
    // Only the user's choice counts as a change; programmatic selections run the handler themselves.
    connect(supplierBox, &QComboBox::activated, this, &MainWindow::supplierChanged);
    connect(ebaySortBox, &QComboBox::activated, this, &MainWindow::ebaySortChosen);
    connect(supplierHomePageButton, &QToolButton::clicked, this, &MainWindow::openSupplierHomePageClicked);
    connect(helpButton, &QToolButton::clicked, this, &MainWindow::openHelpClicked);
    connect(orderExportLink, &LinkLabel::clicked, this, &MainWindow::orderExportLinkClicked);
    connect(versionHistoryLink, &LinkLabel::clicked, this, &MainWindow::versionHistoryLinkClicked);
    connect(updateButton, &QToolButton::clicked, this, &MainWindow::updateProgramClicked);
    connect(reconnectButton, &QToolButton::clicked, this, &MainWindow::reconnectClicked);
    connect(debugLogAction, &QAction::triggered, this, &MainWindow::toggleDebugLogTriggered);
    // Each comparison takes the plain store from comparisonSettings and replaces it with the
    // history MainAlerts hands out for a comparison run; the runEnded callback below closes that
    // run, so the two must stay paired.
    m_comparePanel->settings = [this] {
        ComparisonSettings settings = comparisonSettings();
        settings.history = m_alerts->beginRun(MainAlerts::Run::Comparison);
        return settings;
    };
    m_comparePanel->runEnded = [this] { m_alerts->endRun(MainAlerts::Run::Comparison); };
    connectTablesHandlers();
    m_history->connectOpeners(priceHistoryAction, *m_comparePanel);
}

void MainWindow::setStatusText(const QString& text)
{
    statusLabel->setText(text);
    // Repaints at once instead of waiting for the event loop, so the text shows even while long
    // work runs on this thread.
    statusLabel->repaint();
    emit statusTextChanged(text);
    // Lets pending events run before returning, so a caller's handlers, a close included, may run
    // inside this call.
    ProcessPendingMessages();
}

QString MainWindow::statusText() const
{
    return statusLabel->text();
}

QString MainWindow::settingsPath() const
{
    return SettingsFilePath(m_options.folder);
}

void MainWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Any later show, after a hide, skips the start-up.
    if (m_showRun)
        return;
    m_showRun = true;
    // The start-up paints into a visible window, so it runs once the show has been handled.
    QTimer::singleShot(0, this, [this] {
        startUpOnFirstShow();
        // A close asked during the start-up has been carried out at its end.
        if (isVisible())
            extendCaptionOnActivation();
    });
}

void MainWindow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Only after the start-up has finished; the first activation is covered by the deferred
    // start-up itself.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_startupDone)
        extendCaptionOnActivation();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Disabled means a secondary window or a comparison is working over it; the user closes again
    // once it is done, so the run keeps its connection and the shutdown sees its result.
    if (!isEnabled()) {
        event->ignore();
        return;
    }
    // Work that lets events through (the start-up, a comparison, a maintenance run) holds the
    // connections; the window then closes at its end, and the shutdown saves its result.
    if (!m_busy.closeNowOrWhenIdle()) {
        event->ignore();
        return;
    }
    // The settings are saved only once both checks let the close through.
    if (saveBeforeClose())
        event->accept();
    else
        event->ignore();
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Every resize re-places the panels, so the open list panel follows the work area height.
    arrangeWindow();
}

// --- Panels ---

void MainWindow::foldSettingDataClicked()
{
    // The state is read from the caption; opening gives a fixed 220 height and the bare title.
    // Closing shrinks to 41 and summarises the fields as they stand now, e.g. folder work,
    // language English, version 2.1 give "SETTING DATA :: work | English | ver.data 2.1"; later
    // edits do not refresh the title until the next fold.
    if (!PanelFolding::isOpen(settingDataFoldButton->text())) {
        m_panelSettingData->setPanelHeight(PanelFolding::SettingDataOpenHeight);
        settingDataFoldButton->setText(PanelFolding::openCaption());
        settingDataTitle->setText(QStringLiteral("SETTING DATA"));
    } else {
        m_panelSettingData->setPanelHeight(PanelFolding::ClosedHeight);
        settingDataFoldButton->setText(PanelFolding::closedCaption());
        settingDataTitle->setText(PanelFolding::settingDataSummary(
            workingFolderField->text(), languageBox->currentText(), dataVersionField->text()));
    }
}

void MainWindow::foldExportSettingsClicked()
{
    // Same pattern at 185 open; supplier Shop and factor 1.2 fold to "EXPORT PRICES :: Shop |
    // factor 1.2".
    if (!PanelFolding::isOpen(exportSettingsFoldButton->text())) {
        m_panelExportSettings->setPanelHeight(PanelFolding::ExportSettingsOpenHeight);
        exportSettingsFoldButton->setText(PanelFolding::openCaption());
        exportSettingsTitle->setText(QStringLiteral("EXPORT PRICES"));
    } else {
        m_panelExportSettings->setPanelHeight(PanelFolding::ClosedHeight);
        exportSettingsFoldButton->setText(PanelFolding::closedCaption());
        exportSettingsTitle->setText(
            PanelFolding::exportPricesSummary(supplierBox->currentText(), priceFactorField->text()));
    }
}

QToolButton* MainWindow::listButton(PanelFolding::ListPanel panel) const
{
    // ComparePrices, the count value and anything out of range all fall through to the compare
    // panel's button.
    switch (panel) {
    case PanelFolding::Brands:
        return brandsFoldButton;
    case PanelFolding::TradeGroups:
        return tradeGroupsFoldButton;
    case PanelFolding::PreparationTables:
        return preparationFoldButton;
    case PanelFolding::ExportPrices:
        return m_exportPricesPanel->foldButton();
    case PanelFolding::ComparePrices:
    case PanelFolding::ListPanelCount:
        break;
    }
    return m_comparePanel->foldButton();
}

PanelFolding::Captions MainWindow::listCaptions() const
{
    PanelFolding::Captions captions;
    for (int i = 0; i < PanelFolding::ListPanelCount; ++i)
        captions[i] = listButton(PanelFolding::ListPanel(i))->text();
    return captions;
}

void MainWindow::toggleListPanel(PanelFolding::ListPanel panel)
{
    // Read before the captions change, since afterwards the pressed button already shows its new
    // state.
    const bool opening = !PanelFolding::isOpen(listButton(panel)->text());
    // Opening one panel closes all the others: with Brands open, pressing TradeGroups gives "+",
    // "-", "+", "+", "+".
    const PanelFolding::Captions captions = PanelFolding::toggleList(listCaptions(), panel);
    for (int i = 0; i < PanelFolding::ListPanelCount; ++i)
        listButton(PanelFolding::ListPanel(i))->setText(captions[i]);
    if (opening && panel == PanelFolding::Brands)
        brandsTitle->setText(QStringLiteral("BRANDS"));
    if (opening && panel == PanelFolding::TradeGroups)
        tradeGroupsTitle->setText(QStringLiteral("TRADE GROUPS"));
    // The titles of closed Brands and Trade Groups panels get their counts here.
    panelLayout();
}

void MainWindow::foldBrandsClicked()
{
    toggleListPanel(PanelFolding::Brands);
}

void MainWindow::foldTradeGroupsClicked()
{
    toggleListPanel(PanelFolding::TradeGroups);
}

void MainWindow::foldPreparationTablesClicked()
{
    toggleListPanel(PanelFolding::PreparationTables);
}

void MainWindow::foldExportPricesClicked()
{
    toggleListPanel(PanelFolding::ExportPrices);
}

void MainWindow::foldComparePricesClicked()
{
    toggleListPanel(PanelFolding::ComparePrices);
}

namespace {
int tickedCount(const QListWidget* list)
{
    int n = 0;
    for (int i = 0; i < list->count(); ++i)
        n += list->item(i)->checkState() == Qt::Checked ? 1 : 0;
    return n;
}
} // namespace

void MainWindow::panelLayout()
{
    // Every panel is first collapsed with its inner part hidden, so a panel closed by the last
    // press is shrunk even though arrange marks it not shown.
    for (FoldPanel* panel : m_listPanels) {
        if (panel->innerPart())
            panel->innerPart()->hide();
        panel->setPanelHeight(PanelFolding::ClosedHeight);
    }
    const PanelFolding::Layout layout = PanelFolding::arrange(listCaptions(), workAreaHeight());
    for (int i = 0; i < PanelFolding::ListPanelCount; ++i) {
        if (!layout.partShown[i])
            continue;
        // With a 700 work area the open panel becomes 700 - 202 = 498.
        m_listPanels[i]->setPanelHeight(layout.heights[i]);
        if (m_listPanels[i]->innerPart())
            m_listPanels[i]->innerPart()->show();
    }
    if (!PanelFolding::isOpen(brandsFoldButton->text()))
        brandsTitle->setText(PanelFolding::countTitle(QStringLiteral("BRANDS"), tickedCount(brandList)));
    if (!PanelFolding::isOpen(tradeGroupsFoldButton->text()))
        tradeGroupsTitle->setText(
            PanelFolding::countTitle(QStringLiteral("TRADE GROUPS"), tickedCount(tradeGroupList)));
}

void MainWindow::tickAllInListClicked()
{
    QListWidget* list = nullptr;
    // The list is chosen by panel height, not caption; Brands wins if both are open, and nothing
    // happens when neither is.
    if (m_listPanels[PanelFolding::Brands]->panelHeight() != PanelFolding::ClosedHeight)
        list = brandList;
    else if (m_listPanels[PanelFolding::TradeGroups]->panelHeight() != PanelFolding::ClosedHeight)
        list = tradeGroupList;
    if (!list || list->count() == 0)
        return;
    QList<bool> ticks;
    for (int i = 0; i < list->count(); ++i)
        ticks.append(list->item(i)->checkState() == Qt::Checked);
    // The current row goes along, and is -1 when no row is current.
    ticks = ToggleAllTicks(ticks, list->currentRow());
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setCheckState(ticks[i] ? Qt::Checked : Qt::Unchecked);
}

void MainWindow::explainThreadsClicked()
{
    UserDialogs().show(
        QStringLiteral("Number of threads that will run for determining the price for the specified parts. "),
        Dialogs::Icon::Information, ApplicationTitle());
}

void MainWindow::explainFactorClicked()
{
    UserDialogs().show(QStringLiteral("Factor, on which will be multiplied all obtained prices. "),
                       Dialogs::Icon::Information, ApplicationTitle());
}

// --- Supplier list ---

void MainWindow::supplierChanged()
{
    const int row = supplierBox->currentIndex();
    // An empty box gives row -1, which counts as not eBay; eBay suppliers are told apart only by
    // "EBAY." in their caption.
    const bool ebay = row >= 0 && supplierBox->itemText(row).contains(QStringLiteral("EBAY."));
    if (ebay)
        ebaySortBox->setCurrentIndex(ReadEbaySortChoice(row, m_options.folder));
    ebaySortCaption->setEnabled(ebay);
    ebaySortBox->setEnabled(ebay);
}

void MainWindow::ebaySortChosen()
{
    // Nothing is stored while either box has no selection (-1).
    if (ebaySortBox->currentIndex() < 0 || supplierBox->currentIndex() < 0)
        return;
    StoreEbaySortChoice(supplierBox->currentIndex(), ebaySortBox->currentIndex(), m_options.folder);
}

void MainWindow::openSupplierHomePageClicked()
{
    if (supplierBox->currentIndex() < 0)
        return;
    // The home page is looked up by the supplier's row.
    OpenSiteHomePage(supplierBox->currentIndex(), m_options.folder);
}

QStringList MainWindow::supplierCaptions() const
{
    QStringList captions;
    for (int i = 0; i < supplierBox->count(); ++i)
        captions << supplierBox->itemText(i);
    return captions;
}

ComparisonSettings MainWindow::comparisonSettings() const
{
    ComparisonSettings settings;
    // The factor goes on as raw text, unparsed here.
    settings.factorText = priceFactorField->text();
    settings.mainSupplier = supplierBox->currentIndex();
    settings.deadline = m_options.pageDeadline;
    settings.limits = m_options.transferLimits;
    settings.folder = m_options.folder;
    // The compare panel's settings callback replaces this store with the alerts' run history.
    settings.history = m_history->store();
    return settings;
}

// --- Help, links, update, debug log ---

void MainWindow::openHelpClicked()
{
    ShowHelpFile(m_options.folder);
}

void MainWindow::orderExportLinkClicked()
{
    OpenAddSiteMail();
}

void MainWindow::versionHistoryLinkClicked()
{
    OpenVersionHistory(m_options.updateHost);
}

void MainWindow::updateProgramClicked()
{
    // When the update starts, the window closes, so the normal shutdown still saves the settings.
    runProgramUpdate();
}

void MainWindow::toggleDebugLogTriggered()
{
    ToggleDebugMode(m_options.folder);
}
