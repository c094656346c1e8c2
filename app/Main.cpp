/*
 * Builds and runs the main window. The constructor sets up the price history, the controls, the
 * catalogue and the maintenance wiring, then centres the window and runs FormCreate. The first
 * show queues the start-up, activations after it call FormActivate, and a close waits while the
 * window is disabled or busy. Each fold button's caption holds whether its panel is open: the two
 * settings panels change their own height, and the five list panels are toggled together and then
 * laid out over the work area. The supplier choice switches the eBay sort controls and stores
 * their choice for each supplier.
 */
#include "Main.h"

#include "ComparePanel.h"
#include "ErrorReport.h"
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

// The folder is the program's own, the update host and version come from the Deployment constants,
// and the update settings are derived from that host.
MainOptions MainOptions::defaults()
{
    MainOptions options;
    options.folder = ProgramFolder();
    options.updateHost = QString::fromUtf8(Deployment::UpdateHost);
    options.programVersion = QString::fromUtf8(Deployment::ProgramVersion);
    options.update = UpdateSettings::defaults(options.updateHost);
    return options;
}

TForm1::TForm1(const MainOptions& options, QWidget* parent)
    : QWidget(parent), m_options(options), m_busy([this] { close(); })
{
    // The history needs the settings path, so it is set up first. Its folder getter reads Edit1,
    // which buildControls creates below, and it yields an empty string while the field is empty.
    m_history = std::make_unique<MainHistory>(MainHistory::Setup{
        this, m_options.folder, settingsPath(),
        [this](const QString& text) {
            // Each history notice goes to the status line and is also shown as a warning dialog.
            setStatusText(text);
            UserDialogs().show(text, Dialogs::Icon::Warning);
        },
        [this] { return Edit1->text().isEmpty() ? QString() : WorkingFolderPath(Edit1->text()); }});
    buildControls();
    connectCatalogue();
    connectMaintenance();
    // Puts the window's centre on the centre of the primary screen's available area; with no
    // primary screen the window stays where it is.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    FormCreate();
}

TForm1::~TForm1()
{
    // Written out before the windows go: its notices are delivered to this window.
    m_history.reset();
}

void TForm1::connectHandlers()
{
    // A height change in either settings panel re-arranges the whole window.
    connect(m_panelSettingData, &FoldPanel::panelHeightChanged, this, &TForm1::arrangeWindow);
    connect(m_panelExportSettings, &FoldPanel::panelHeightChanged, this, &TForm1::arrangeWindow);

    connect(SpeedButton4, &QToolButton::clicked, this, &TForm1::SpeedButton4Click);
    connect(SpeedButton6, &QToolButton::clicked, this, &TForm1::SpeedButton6Click);
    connect(SpeedButton1, &QToolButton::clicked, this, &TForm1::SpeedButton1Click);
    connect(SpeedButton11, &QToolButton::clicked, this, &TForm1::SpeedButton11Click);
    connect(SpeedButton10, &QToolButton::clicked, this, &TForm1::SpeedButton10Click);
    connect(SpeedButton2, &QToolButton::clicked, this, &TForm1::SpeedButton2Click);
    // The compare panel's fold button goes through the same list-panel toggle as the other four
    // list buttons.
    connect(m_comparePanel->foldButton(), &QToolButton::clicked, this, &TForm1::SpeedButton20Click);
    connect(SpeedButton8, &QToolButton::clicked, this, &TForm1::SpeedButton8Click);
    connect(SpeedButton19, &QToolButton::clicked, this, &TForm1::SpeedButton19Click);
    connect(SpeedButton25, &QToolButton::clicked, this, &TForm1::SpeedButton25Click);
    // Only the user's choice counts as a change; programmatic selections run the handler themselves.
    connect(ComboBox2, &QComboBox::activated, this, &TForm1::ComboBox2Change);
    connect(ComboBox5, &QComboBox::activated, this, &TForm1::ComboBox5CloseUp);
    connect(SpeedButton5, &QToolButton::clicked, this, &TForm1::SpeedButton5Click);
    connect(SpeedButton9, &QToolButton::clicked, this, &TForm1::SpeedButton9Click);
    connect(Label14, &LinkLabel::clicked, this, &TForm1::Label14Click);
    connect(Label27, &LinkLabel::clicked, this, &TForm1::Label27Click);
    connect(SpeedButton17, &QToolButton::clicked, this, &TForm1::SpeedButton17Click);
    connect(SpeedButton12, &QToolButton::clicked, this, &TForm1::SpeedButton12Click);
    connect(Action1, &QAction::triggered, this, &TForm1::Action1Execute);
    // The compare panel pulls its settings when it needs them, so it gets the factor and supplier
    // as they are at that moment.
    m_comparePanel->settings = [this] { return comparisonSettings(); };
    connectTablesHandlers();
    m_history->connectOpeners(ActionPriceHistory, *m_comparePanel);
}

void TForm1::setStatusText(const QString& text)
{
    StaticText1->setText(text);
    // Repaints and then lets pending events run, so the new text appears even when this is called
    // in the middle of long work.
    StaticText1->repaint();
    emit statusTextChanged(text);
    ProcessPendingMessages();
}

QString TForm1::statusText() const
{
    return StaticText1->text();
}

QString TForm1::settingsPath() const
{
    return SettingsFilePath(m_options.folder);
}

void TForm1::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only the first show queues the start-up; later shows, such as restoring from minimised, only
    // run the base handling.
    if (m_showRun)
        return;
    m_showRun = true;
    // The start-up paints into a visible window, so it runs once the show has been handled.
    QTimer::singleShot(0, this, [this] {
        FormShow();
        // A close asked during the start-up has been carried out at its end.
        if (isVisible())
            FormActivate();
    });
}

void TForm1::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Before the start-up is done, activation is left to the queued start-up in showEvent, which
    // calls FormActivate itself.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_startupDone)
        FormActivate();
}

void TForm1::closeEvent(QCloseEvent* event)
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
    // Reached only when the window is enabled and nothing busy holds it.
    if (FormCloseQuery())
        event->accept();
    else
        event->ignore();
}

void TForm1::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrangeWindow();
}

// --- Panels ---

void TForm1::SpeedButton4Click()
{
    // The caption tells whether the panel is open. Opening restores the plain title; closing puts
    // a summary of the folder, the language and Edit2 into the title.
    if (!PanelFolding::isOpen(SpeedButton4->text())) {
        m_panelSettingData->setPanelHeight(PanelFolding::SettingDataOpenHeight);
        SpeedButton4->setText(PanelFolding::openCaption());
        Label6->setText(QStringLiteral("SETTING DATA"));
    } else {
        m_panelSettingData->setPanelHeight(PanelFolding::ClosedHeight);
        SpeedButton4->setText(PanelFolding::closedCaption());
        Label6->setText(
            PanelFolding::settingDataSummary(Edit1->text(), ComboBox1->currentText(), Edit2->text()));
    }
}

void TForm1::SpeedButton6Click()
{
    if (!PanelFolding::isOpen(SpeedButton6->text())) {
        // The same as SpeedButton4Click, but the closed title summarises the supplier and the
        // factor text.
        m_panelExportSettings->setPanelHeight(PanelFolding::ExportSettingsOpenHeight);
        SpeedButton6->setText(PanelFolding::openCaption());
        Label12->setText(QStringLiteral("EXPORT PRICES"));
    } else {
        m_panelExportSettings->setPanelHeight(PanelFolding::ClosedHeight);
        SpeedButton6->setText(PanelFolding::closedCaption());
        Label12->setText(PanelFolding::exportPricesSummary(ComboBox2->currentText(), Edit4->text()));
    }
}

QToolButton* TForm1::listButton(PanelFolding::ListPanel panel) const
{
    switch (panel) {
    case PanelFolding::Brands:
        return SpeedButton1;
    case PanelFolding::TradeGroups:
        return SpeedButton11;
    case PanelFolding::PreparationTables:
        return SpeedButton10;
    case PanelFolding::ExportPrices:
        return SpeedButton2;
    case PanelFolding::ComparePrices:
    // ListPanelCount is not a panel; it and ComparePrices both fall through to the compare panel's
    // fold button below.
    case PanelFolding::ListPanelCount:
        break;
    }
    return m_comparePanel->foldButton();
}

PanelFolding::Captions TForm1::listCaptions() const
{
    PanelFolding::Captions captions;
    // The captions are indexed by ListPanel and carry each panel's open or closed state.
    for (int i = 0; i < PanelFolding::ListPanelCount; ++i)
        captions[i] = listButton(PanelFolding::ListPanel(i))->text();
    return captions;
}

void TForm1::toggleListPanel(PanelFolding::ListPanel panel)
{
    // Read before the captions are replaced, because toggleList returns new captions for every
    // list panel.
    const bool opening = !PanelFolding::isOpen(listButton(panel)->text());
    const PanelFolding::Captions captions = PanelFolding::toggleList(listCaptions(), panel);
    for (int i = 0; i < PanelFolding::ListPanelCount; ++i)
        listButton(PanelFolding::ListPanel(i))->setText(captions[i]);
    // Only the brand and trade-group titles are reset on opening, because panelLayout turns those
    // two into tick counts while they are closed.
    if (opening && panel == PanelFolding::Brands)
        Label1->setText(QStringLiteral("BRANDS"));
    if (opening && panel == PanelFolding::TradeGroups)
        Label13->setText(QStringLiteral("TRADE GROUPS"));
    panelLayout();
}

void TForm1::SpeedButton1Click()
{
    toggleListPanel(PanelFolding::Brands);
}

void TForm1::SpeedButton11Click()
{
    toggleListPanel(PanelFolding::TradeGroups);
}

void TForm1::SpeedButton10Click()
{
    toggleListPanel(PanelFolding::PreparationTables);
}

void TForm1::SpeedButton2Click()
{
    toggleListPanel(PanelFolding::ExportPrices);
}

void TForm1::SpeedButton20Click()
{
    toggleListPanel(PanelFolding::ComparePrices);
}

namespace {
// Counts the items that are fully checked; partly checked items are not counted.
int tickedCount(const QListWidget* list)
{
    int n = 0;
    for (int i = 0; i < list->count(); ++i)
        n += list->item(i)->checkState() == Qt::Checked ? 1 : 0;
    return n;
}
} // namespace

void TForm1::panelLayout()
{
    // Every list panel is first collapsed with its inner part hidden, so panels that arrange
    // leaves out end up closed.
    for (FoldPanel* panel : m_listPanels) {
        if (panel->innerPart())
            panel->innerPart()->hide();
        panel->setPanelHeight(PanelFolding::ClosedHeight);
    }
    // Heights and visibility for each panel come from the current captions and the work area's
    // height.
    const PanelFolding::Layout layout = PanelFolding::arrange(listCaptions(), workAreaHeight());
    for (int i = 0; i < PanelFolding::ListPanelCount; ++i) {
        if (!layout.partShown[i])
            continue;
        m_listPanels[i]->setPanelHeight(layout.heights[i]);
        if (m_listPanels[i]->innerPart())
            m_listPanels[i]->innerPart()->show();
    }
    // A closed brand or trade-group panel shows its ticked count in its title, so the choice stays
    // visible while the list is hidden.
    if (!PanelFolding::isOpen(SpeedButton1->text()))
        Label1->setText(PanelFolding::countTitle(QStringLiteral("BRANDS"), tickedCount(CheckListBox1)));
    if (!PanelFolding::isOpen(SpeedButton11->text()))
        Label13->setText(
            PanelFolding::countTitle(QStringLiteral("TRADE GROUPS"), tickedCount(CheckListBox2)));
}

void TForm1::SpeedButton8Click()
{
    QListWidget* list = nullptr;
    // Works on the brand list when its panel is not closed, otherwise on the trade-group list;
    // with neither open, or an empty list, nothing changes.
    if (m_listPanels[PanelFolding::Brands]->panelHeight() != PanelFolding::ClosedHeight)
        list = CheckListBox1;
    else if (m_listPanels[PanelFolding::TradeGroups]->panelHeight() != PanelFolding::ClosedHeight)
        list = CheckListBox2;
    if (!list || list->count() == 0)
        return;
    QList<bool> ticks;
    for (int i = 0; i < list->count(); ++i)
        ticks.append(list->item(i)->checkState() == Qt::Checked);
    // New ticks for every item come from the current ticks together with the current row, and they
    // are then written back item by item.
    ticks = ToggleAllTicks(ticks, list->currentRow());
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setCheckState(ticks[i] ? Qt::Checked : Qt::Unchecked);
}

void TForm1::SpeedButton19Click()
{
    UserDialogs().show(
        QStringLiteral("Number of threads that will run for determining the price for the specified parts. "),
        Dialogs::Icon::Information, ApplicationTitle());
}

void TForm1::SpeedButton25Click()
{
    UserDialogs().show(QStringLiteral("Factor, on which will be multiplied all obtained prices. "),
                       Dialogs::Icon::Information, ApplicationTitle());
}

// --- Supplier list ---

void TForm1::ComboBox2Change()
{
    const int row = ComboBox2->currentIndex();
    // A supplier counts as eBay when its caption contains "EBAY."; with no selection (row -1) it
    // does not.
    const bool ebay = row >= 0 && ComboBox2->itemText(row).contains(QStringLiteral("EBAY."));
    if (ebay)
        ComboBox5->setCurrentIndex(ReadEbaySortChoice(row, m_options.folder));
    Label28->setEnabled(ebay);
    ComboBox5->setEnabled(ebay);
}

void TForm1::ComboBox5CloseUp()
{
    // Nothing is stored unless both a sort and a supplier are selected.
    if (ComboBox5->currentIndex() < 0 || ComboBox2->currentIndex() < 0)
        return;
    StoreEbaySortChoice(ComboBox2->currentIndex(), ComboBox5->currentIndex(), m_options.folder);
}

void TForm1::SpeedButton5Click()
{
    // With no supplier selected, no home page is opened.
    if (ComboBox2->currentIndex() < 0)
        return;
    OpenSiteHomePage(ComboBox2->currentIndex(), m_options.folder);
}

QStringList TForm1::supplierCaptions() const
{
    QStringList captions;
    for (int i = 0; i < ComboBox2->count(); ++i)
        captions << ComboBox2->itemText(i);
    return captions;
}

// Each call builds a new snapshot of the current fields. The factor is passed on as the raw typed
// text, without being parsed here.
ComparisonSettings TForm1::comparisonSettings() const
{
    ComparisonSettings settings;
    settings.factorText = Edit4->text();
    settings.mainSupplier = ComboBox2->currentIndex();
    settings.deadline = m_options.pageDeadline;
    settings.limits = m_options.transferLimits;
    settings.folder = m_options.folder;
    settings.history = m_history->store();
    return settings;
}

// --- Help, links, update, debug log ---

void TForm1::SpeedButton9Click()
{
    ShowHelpFile(m_options.folder);
}

void TForm1::Label14Click()
{
    OpenAddSiteMail();
}

void TForm1::Label27Click()
{
    OpenVersionHistory(m_options.updateHost);
}

void TForm1::SpeedButton17Click()
{
    runProgramUpdate();
}

void TForm1::Action1Execute()
{
    ToggleDebugMode(m_options.folder);
}
