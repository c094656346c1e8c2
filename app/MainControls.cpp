// Building the controls of the main window with their designed texts, states and looks.
#include "MainWindow.h"

#include "ComparePanel.h"
#include "ExportPricesPanel.h"
#include "MainWidgets.h"
#include "platform/ControlNames.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>
#include <utility>

namespace {
// Shared colours: Purple for panel titles, Red for warning text and the status line's background,
// and Grey for the read-only data version field.
const QColor Purple(0x80, 0x00, 0x80);
const QColor Red(0xFF, 0x00, 0x00);
const QColor Grey(0x80, 0x80, 0x80);
// The tool column is this many pixels wide at the left of the body, and the work area starts at
// this x and takes the rest of the width. The status line has this fixed height between the
// settings panels and the body.
constexpr int ToolColumnWidth = 56;
constexpr int StatusHeight = 22;

// Sets both WindowText, which labels draw with, and Text, which line edits draw with, so one
// helper colours either kind of widget. It edits a copy of the palette and assigns it back.
void setTextColor(QWidget* widget, const QColor& color)
{
    QPalette p = widget->palette();
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::Text, color);
    widget->setPalette(p);
}

// Keeps the widget's current font and only adds bold weight. A pixelSize of 0 or less leaves the
// size alone, so setBold(w) only changes the weight, while setBold(w, 14) also fixes the size at
// 14 pixels.
void setBold(QWidget* widget, int pixelSize = 0)
{
    QFont f = widget->font();
    f.setBold(true);
    if (pixelSize > 0)
        f.setPixelSize(pixelSize);
    widget->setFont(f);
}

// Places a caption at an absolute position with a fixed 16-pixel height. Callers pass a narrower
// width where another caption sits to the right: the price factor caption is 250 wide at x=16, so
// it ends at 266, before the thread caption at x=270.
QLabel* label(QWidget* parent, const QString& text, int x, int y, int w = 300)
{
    auto* l = new QLabel(text, parent);
    l->setGeometry(x, y, w, 16);
    return l;
}

// Sets no geometry: callers either place the label themselves or hand it to a layout.
QLabel* redLabel(QWidget* parent, const QString& text)
{
    auto* l = new QLabel(text, parent);
    setTextColor(l, Red);
    setBold(l);
    return l;
}

// Used for the "+"/"-" fold buttons. With autoRaise off, the button's frame stays visible at all
// times instead of only on hover.
QToolButton* textButton(QWidget* parent, const QString& text)
{
    auto* b = new QToolButton(parent);
    b->setText(text);
    setBold(b, 14);
    b->setAutoRaise(false);
    return b;
}

// 'name' is for screen readers and tests where the button has no hint.
QToolButton* pictureButton(QWidget* parent, const QIcon& icon, const QString& hint, int size = 32,
                           const QString& name = QString())
{
    auto* b = new QToolButton(parent);
    b->setIcon(icon);
    // The icon is 8 pixels smaller than the button, leaving a 4-pixel margin on each side: a
    // 32-pixel button shows a 24-pixel icon, and a 36-pixel button a 28-pixel icon.
    b->setIconSize(QSize(size - 8, size - 8));
    b->setToolTip(hint);
    // A non-empty hint wins as the accessible name. Only buttons whose hint is empty fall back to
    // 'name'.
    b->setAccessibleName(hint.isEmpty() ? name : hint);
    b->setAutoRaise(true);
    // The size is fixed, so the layouts in the tool column and panel rows cannot stretch or
    // squeeze the button.
    b->setFixedSize(size, size);
    return b;
}

QToolButton* wideButton(QWidget* parent, const QString& text)
{
    auto* b = new QToolButton(parent);
    b->setText(text);
    // Text only by default. Callers that add an icon switch to TextBesideIcon afterwards, or the
    // icon would not show.
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    setBold(b);
    b->setMinimumHeight(34);
    return b;
}

// Title row of a panel: the "+"/"-" button and the purple bold title.
QLabel* titleRow(QWidget* panel, QToolButton*& button, const QString& caption, const QString& title)
{
    // The fold button is handed back through the reference, so the caller can keep it in its own
    // member while the return value is the title. Button and title both sit in the top 33 pixels,
    // which is why each panel's content starts at y=45.
    button = textButton(panel, caption);
    button->setGeometry(8, 8, 25, 25);
    auto* l = new QLabel(title, panel);
    setTextColor(l, Purple);
    setBold(l, 13);
    l->setGeometry(42, 8, 680, 25);
    return l;
}

// A pick-only list that reports every close of its drop-down, as the brand list needs. Only a
// drop-down that was shown counts: QComboBox also hides its popup when it is disabled. The report
// is queued because QComboBox closes the drop-down before it takes the chosen item.
class CloseUpComboBox final : public QComboBox
{
public:
    CloseUpComboBox(QWidget* parent, std::function<void()> closedUp)
        : QComboBox(parent), m_closedUp(std::move(closedUp))
    {
    }
    // Marks that a drop-down was really shown, so that hidePopup can tell a user's close from a
    // hide caused by disabling the box.
    void showPopup() override
    {
        QComboBox::showPopup();
        m_dropped = true;
    }
    void hidePopup() override
    {
        // The flag is read and cleared before the base call, so any later hidePopup without a new
        // showPopup sees false. Each shown drop-down therefore yields at most one report.
        const bool dropped = m_dropped;
        m_dropped = false;
        QComboBox::hidePopup();
        if (dropped && m_closedUp)
            QMetaObject::invokeMethod(this, m_closedUp, Qt::QueuedConnection);
    }

private:
    // Called after each close of a drop-down that was shown; an empty function means no report.
    std::function<void()> m_closedUp;
    bool m_dropped = false;
};

// Single selection applies to the highlight only. Uniform item sizes let the view skip measuring
// each item, which matters for long lists.
QListWidget* checkList(QWidget* parent)
{
    auto* list = new QListWidget(parent);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setUniformItemSizes(true);
    return list;
}
} // namespace

// Order matters here. The two settings panels, the body, the tool column and the work area must
// exist first, because the build steps below use them as parents. The loop further down
// dereferences every slot of m_listPanels, so each build step must have filled its slot before it
// runs.
void MainWindow::buildControls()
{
    setWindowTitle(QStringLiteral("CORVINEL"));
    // The window is fixed at 777x660. arrangeWindow lays everything out with absolute geometry
    // against this width and height.
    setFixedSize(777, 660);

    m_panelSettingData = new FoldPanel(this);
    m_panelExportSettings = new FoldPanel(this);
    statusLabel = new QLabel(QStringLiteral("Running ..."), this);
    // Without autoFillBackground, the red Window colour would not be painted behind the yellow
    // text.
    statusLabel->setAutoFillBackground(true);
    statusLabel->setAlignment(Qt::AlignCenter);
    QPalette sp = statusLabel->palette();
    sp.setColor(QPalette::Window, Red);
    sp.setColor(QPalette::WindowText, Qt::yellow);
    statusLabel->setPalette(sp);
    setBold(statusLabel, 12);
    // m_body holds the tool column and the work area side by side. Their geometry is set only in
    // arrangeWindow.
    m_body = new QWidget(this);
    m_toolColumn = new QWidget(m_body);
    m_workArea = new TopStack(m_body);

    buildSettingDataPanel();
    buildExportSettingsPanel();
    buildToolColumn();
    buildBrandsPanel();
    buildTradeGroupsPanel();
    buildPreparationPanel();
    // These two panels build their own controls; here they are only registered in their slots
    // under the work area.
    m_exportPricesPanel = new ExportPricesPanel(m_workArea);
    m_listPanels[PanelFolding::ExportPrices] = m_exportPricesPanel;
    m_comparePanel = new ComparePanel(m_workArea, m_busy);
    m_listPanels[PanelFolding::ComparePrices] = m_comparePanel;

    // The two settings panels start at their open heights, and every list panel starts at the
    // closed height. Each list panel is added to the work area in slot order.
    m_panelSettingData->setPanelHeight(PanelFolding::SettingDataOpenHeight);
    m_panelExportSettings->setPanelHeight(PanelFolding::ExportSettingsOpenHeight);
    for (FoldPanel* panel : m_listPanels) {
        panel->setPanelHeight(PanelFolding::ClosedHeight);
        m_workArea->addPanel(panel);
    }

    // Both actions are added to the window with WindowShortcut context, so Ctrl+M and Ctrl+H work
    // anywhere in the window without a menu entry.
    debugLogAction = new QAction(QStringLiteral("Action1"), this);
    debugLogAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    debugLogAction->setShortcutContext(Qt::WindowShortcut);
    addAction(debugLogAction);
    priceHistoryAction = new QAction(QStringLiteral("Price history ..."), this);
    priceHistoryAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    priceHistoryAction->setShortcutContext(Qt::WindowShortcut);
    addAction(priceHistoryAction);

    // Runs only after every control above exists, so no pointer in the list is still null. The
    // text of priceHistoryAction differs from its name, so name lookups must use
    // "ActionPriceHistory".
    NameControls({{this, "TForm1"},
                  {settingDataFoldButton, "SpeedButton4"},
                  {settingDataTitle, "Label6"},
                  {workingFolderField, "Edit1"},
                  {languageBox, "ComboBox1"},
                  {dataVersionField, "Edit2"},
                  {exportSettingsFoldButton, "SpeedButton6"},
                  {exportSettingsTitle, "Label12"},
                  {supplierBox, "ComboBox2"},
                  {supplierHomePageButton, "SpeedButton5"},
                  {ebaySortCaption, "Label28"},
                  {ebaySortBox, "ComboBox5"},
                  {priceFactorField, "Edit4"},
                  {explainFactorButton, "SpeedButton25"},
                  {threadCountField, "Edit7"},
                  {explainThreadsButton, "SpeedButton19"},
                  {orderExportLink, "Label14"},
                  {statusLabel, "StaticText1"},
                  {helpButton, "SpeedButton9"},
                  {reconnectButton, "SpeedButton12"},
                  {tickAllInListButton, "SpeedButton8"},
                  {versionHistoryLink, "Label27"},
                  {updateButton, "SpeedButton17"},
                  {brandsFoldButton, "SpeedButton1"},
                  {brandsTitle, "Label1"},
                  {brandList, "CheckListBox1"},
                  {tradeGroupsFoldButton, "SpeedButton11"},
                  {tradeGroupsTitle, "Label13"},
                  {tradeGroupList, "CheckListBox2"},
                  {preparationFoldButton, "SpeedButton10"},
                  {preparationTitle, "Label11"},
                  {tableSettingsCaption, "Label20"},
                  {maxRowsField, "Edit5"},
                  {separatorBox, "ComboBox3"},
                  {preparationHint1, "Label15"},
                  {preparationHint2, "Label16"},
                  {preparationHint3, "Label17"},
                  {exportTablesButton, "SpeedButton7"},
                  {debugLogAction, "Action1"},
                  {priceHistoryAction, "ActionPriceHistory"}});
    // Handlers are connected only once all controls are built and named. arrangeWindow comes last
    // because it reads the panel heights set above.
    connectHandlers();
    arrangeWindow();
}

void MainControls::buildSettingDataPanel()
{
    // Absolute layout: each caption's field sits 18 pixels below it, for example the caption at
    // y=48 and its field at y=66.
    QWidget* p = m_panelSettingData;
    settingDataTitle =
        titleRow(p, settingDataFoldButton, QStringLiteral("-"), QStringLiteral("SETTING DATA"));
    // Each field's caption is its buddy, so a screen reader says the caption with the field.
    label(p, QStringLiteral("FOLDER FOR TEMP FILES"), 16, 48)
        ->setBuddy(workingFolderField = new QLineEdit(p));
    // At 16 + 745 = 761, the field ends inside the 777-pixel window.
    workingFolderField->setGeometry(16, 66, 745, 24);
    label(p, QStringLiteral("LANGUAGE EXPORT"), 16, 100)->setBuddy(languageBox = new QComboBox(p));
    // The text can be typed, but NoInsert keeps typed text from being added as a new item when
    // Enter is pressed.
    languageBox->setEditable(true);
    languageBox->setInsertPolicy(QComboBox::NoInsert);
    languageBox->setMaxVisibleItems(30);
    languageBox->setGeometry(16, 118, 200, 24);
    label(p, QStringLiteral("VERSION DATA"), 16, 152)->setBuddy(dataVersionField = new QLineEdit(p));
    // The version field can be read and selected but not edited. Grey bold text marks it as
    // display only.
    dataVersionField->setReadOnly(true);
    setTextColor(dataVersionField, Grey);
    setBold(dataVersionField);
    dataVersionField->setGeometry(16, 170, 200, 24);
}

void MainControls::buildExportSettingsPanel()
{
    QWidget* p = m_panelExportSettings;
    exportSettingsTitle =
        titleRow(p, exportSettingsFoldButton, QStringLiteral("-"), QStringLiteral("EXPORT PRICES"));
    label(p, QStringLiteral("PRICES FROM SUPPLIER OR REGION"), 16, 48)
        ->setBuddy(supplierBox = new QComboBox(p));
    supplierBox->setMaxVisibleItems(30);
    supplierBox->setGeometry(16, 66, 400, 24);
    // The hint is empty, so the last argument becomes the accessible name and no tooltip shows. At
    // 28 pixels high and y=64, the button spans 64–92 around the 24-pixel box at 66–90.
    supplierHomePageButton = pictureButton(
        p, PictureIcon(QStringLiteral("go-home"), QStringLiteral("W"), QColor(0x2E, 0x7D, 0x32)), QString(),
        28, QStringLiteral("Open the supplier's site"));
    supplierHomePageButton->move(422, 64);
    ebaySortCaption = label(p, QStringLiteral("SORTING FOR THE [EBAY] SITE"), 470, 48, 290);
    ebaySortCaption->setBuddy(ebaySortBox = new QComboBox(p));
    ebaySortBox->addItems(
        {QStringLiteral("Best Match"), QStringLiteral("Time: Ending Soonest"),
         QStringLiteral("Time: Newly Listed"), QStringLiteral("Price: Lowest First"),
         QStringLiteral("Price: Highest First"), QStringLiteral("Price + Shipping: Lowest First"),
         QStringLiteral("Price + Shipping: Highest First"), QStringLiteral("Distance: Nearest First")});
    // The list starts on "Best Match". The caption and the box are disabled together, so both look
    // greyed until the handlers enable them.
    ebaySortBox->setCurrentIndex(0);
    ebaySortBox->setGeometry(470, 66, 290, 24);
    ebaySortCaption->setEnabled(false);
    ebaySortBox->setEnabled(false);

    // The price factor starts as "1" and the thread count as "5"; these are plain texts, and no
    // validator is set here.
    label(p, QStringLiteral("VALUE FOR MULTIPLYING THE PRICE"), 16, 100, 250)
        ->setBuddy(priceFactorField = new QLineEdit(QStringLiteral("1"), p));
    priceFactorField->setGeometry(16, 118, 200, 24);
    explainFactorButton = pictureButton(
        p, PictureIcon(QStringLiteral("dialog-information"), QStringLiteral("i"), QColor(0x15, 0x65, 0xC0)),
        QString(), 28, QStringLiteral("About the price factor"));
    // Placed at x=222, 6 pixels after the field's right edge (16 + 200). The threads button at 476
    // follows the same rule: 270 + 200 + 6.
    explainFactorButton->move(222, 116);
    label(p, QStringLiteral("NUMBER OF THREADS FOR EXPORT"), 270, 100, 250)
        ->setBuddy(threadCountField = new QLineEdit(QStringLiteral("5"), p));
    threadCountField->setGeometry(270, 118, 200, 24);
    threadCountField->setToolTip(QStringLiteral("From 1 to 96; a larger number runs 96 threads."));
    explainThreadsButton = pictureButton(
        p, PictureIcon(QStringLiteral("dialog-information"), QStringLiteral("i"), QColor(0x15, 0x65, 0xC0)),
        QString(), 28, QStringLiteral("About the number of threads"));
    explainThreadsButton->move(476, 116);
    orderExportLink =
        new LinkLabel(QStringLiteral("ORDER EXPORT PRICES FROM ANOTHER SITE (free service)"), Red, p);
    orderExportLink->setGeometry(16, 155, 450, 18);
}

void MainControls::buildToolColumn()
{
    // With 6-pixel margins, a 56-pixel column leaves 44 pixels, enough for the 36-pixel buttons.
    auto* column = new QVBoxLayout(m_toolColumn);
    column->setContentsMargins(6, 6, 6, 6);
    column->setSpacing(6);
    helpButton = pictureButton(
        m_toolColumn,
        PictureIcon(QStringLiteral("help-browser"), QStringLiteral("?"), QColor(0x15, 0x65, 0xC0)),
        QStringLiteral("HELP ABOUT SERVICE"), 36);
    reconnectButton = pictureButton(
        m_toolColumn,
        PictureIcon(QStringLiteral("view-refresh"), QStringLiteral("\u21BB"), QColor(0x2E, 0x7D, 0x32)),
        QStringLiteral("RE-CONNECT TO SERVER"), 36);
    tickAllInListButton = pictureButton(
        m_toolColumn,
        PictureIcon(QStringLiteral("edit-select-all"), QStringLiteral("\u2713"), QColor(0x6A, 0x1B, 0x9A)),
        QStringLiteral("SELECT / UNCHECK POSITIONS IN LIST OPEN PANEL : \"BRANDS\" OR \"TRADE GROUPS\""), 36);
    versionHistoryLink = new LinkLabel(QStringLiteral("HISTORY"), QColor(0x00, 0x00, 0xFF), m_toolColumn);
    versionHistoryLink->setToolTip(QStringLiteral("HISTORY OF VERSIONS"));
    versionHistoryLink->setAlignment(Qt::AlignCenter);
    // A 10-pixel font keeps the "HISTORY" link narrow enough for the column.
    QFont small = versionHistoryLink->font();
    small.setPixelSize(10);
    versionHistoryLink->setFont(small);
    updateButton = pictureButton(m_toolColumn,
                                 PictureIcon(QStringLiteral("system-software-update"),
                                             QStringLiteral("\u2B07"), QColor(0xE6, 0x51, 0x00)),
                                 QStringLiteral("UPDATE PROGRAM"), 36);
    column->addWidget(helpButton, 0, Qt::AlignHCenter);
    column->addWidget(reconnectButton, 0, Qt::AlignHCenter);
    column->addWidget(tickAllInListButton, 0, Qt::AlignHCenter);
    // The stretch pushes the history link and the update button to the bottom of the column, and
    // the first three buttons to the top.
    column->addStretch(1);
    column->addWidget(versionHistoryLink, 0, Qt::AlignHCenter);
    column->addWidget(updateButton, 0, Qt::AlignHCenter);
}

void MainControls::buildBrandsPanel()
{
    // List panels are children of the work area and are registered in their slot, so buildControls
    // can size and stack them.
    auto* p = new FoldPanel(m_workArea);
    m_listPanels[PanelFolding::Brands] = p;
    brandsTitle = titleRow(p, brandsFoldButton, QStringLiteral("-"), QStringLiteral("BRANDS"));
    brandList = checkList(p);
    // A list takes no buddy: its name is its caption.
    brandList->setAccessibleName(brandsTitle->text());
    brandList->move(6, 45);
    // The list starts at y=45, below the title row. The same 45 is passed to setInnerPart.
    p->setInnerPart(brandList, 45);
}

void MainControls::buildTradeGroupsPanel()
{
    auto* p = new FoldPanel(m_workArea);
    m_listPanels[PanelFolding::TradeGroups] = p;
    // Same shape as the brands panel, but its fold button starts with the "+" caption.
    tradeGroupsTitle =
        titleRow(p, tradeGroupsFoldButton, QStringLiteral("+"), QStringLiteral("TRADE GROUPS"));
    tradeGroupList = checkList(p);
    tradeGroupList->setAccessibleName(tradeGroupsTitle->text());
    tradeGroupList->move(6, 45);
    p->setInnerPart(tradeGroupList, 45);
}

void MainControls::buildPreparationPanel()
{
    auto* p = new FoldPanel(m_workArea);
    m_listPanels[PanelFolding::PreparationTables] = p;
    preparationTitle =
        titleRow(p, preparationFoldButton, QStringLiteral("+"), QStringLiteral("PREPARATION TABLES"));
    tableSettingsCaption = label(p, QStringLiteral("SETTING FOR CSV-FILES"), 16, 50);
    setBold(tableSettingsCaption);
    label(p, QStringLiteral("maximum number of rows"), 16, 74, 160)
        ->setBuddy(maxRowsField = new QLineEdit(QStringLiteral("1000000"), p));
    maxRowsField->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    maxRowsField->setGeometry(16, 92, 150, 24);
    label(p, QStringLiteral("separator column"), 190, 74, 160)->setBuddy(separatorBox = new QComboBox(p));
    // The box is editable so another separator can be typed. NoInsert keeps the list at its three
    // presets, with ";" chosen first.
    separatorBox->setEditable(true);
    separatorBox->setInsertPolicy(QComboBox::NoInsert);
    separatorBox->addItems({QStringLiteral(";"), QStringLiteral(","), QStringLiteral("TAB")});
    separatorBox->setCurrentIndex(0);
    separatorBox->setGeometry(190, 92, 100, 24);
    // The hints are 22 pixels apart (134, 156, 178), and the export button follows at 210.
    preparationHint1 = redLabel(p, QStringLiteral("1. SELECT OF NECESSARY BRANDS AND/OR TRADE GROUPS"));
    preparationHint1->setGeometry(16, 134, 700, 18);
    preparationHint2 = redLabel(p, QStringLiteral("2. SPECIFY SETTINGS FOR CSV-FILES"));
    preparationHint2->setGeometry(16, 156, 700, 18);
    preparationHint3 = redLabel(p, QStringLiteral("3. PRESS BUTTON \"EXPORT TABLES\""));
    preparationHint3->setGeometry(16, 178, 700, 18);
    // The leading spaces separate the text from the icon added next.
    exportTablesButton = wideButton(p, QStringLiteral("   EXPORT TABLES ..."));
    exportTablesButton->setIcon(
        PictureIcon(QStringLiteral("x-office-spreadsheet"), QStringLiteral("T"), QColor(0x2E, 0x7D, 0x32)));
    exportTablesButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    exportTablesButton->setGeometry(16, 210, 320, 40);
}

void ExportPricesPanel::buildControls()
{
    // Unlike the main window's list panels, this panel uses layouts inside an inner widget placed
    // at (6,45). setInnerPart is called only once the inner widget is complete.
    m_title = titleRow(this, m_foldButton, QStringLiteral("+"), QStringLiteral("EXPORT PRICES"));
    auto* inner = new QWidget(this);
    inner->move(6, 45);
    auto* v = new QVBoxLayout(inner);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);
    auto* top = new QHBoxLayout;
    // Like the other hint-less buttons, this one has no tooltip and takes its accessible name from
    // the last argument.
    m_refreshFilesButton = pictureButton(
        inner, PictureIcon(QStringLiteral("folder-open"), QStringLiteral("F"), QColor(0xF9, 0xA8, 0x25)),
        QString(), 32, QStringLiteral("Refresh file list"));
    m_tickAllFilesButton = pictureButton(
        inner,
        PictureIcon(QStringLiteral("edit-select-all"), QStringLiteral("\u2713"), QColor(0x6A, 0x1B, 0x9A)),
        QStringLiteral("SELECT / UNCHECK LIST FILES FOR EXPORT PRICES"));
    m_openFileButton = pictureButton(
        inner, PictureIcon(QStringLiteral("document-open"), QStringLiteral("O"), QColor(0x15, 0x65, 0xC0)),
        QStringLiteral("OPEN SELECTED FILE"));
    top->addWidget(m_refreshFilesButton);
    top->addWidget(m_tickAllFilesButton);
    top->addWidget(m_openFileButton);
    auto* hints = new QVBoxLayout;
    hints->setSpacing(0);
    m_hint1 = redLabel(
        inner,
        QStringLiteral("1. FILES SHOULD BE IN FORLDER \"FOLDER FOR TEMP FILES\" ACCORDING SETTING DATA"));
    m_hint2 = redLabel(inner, QStringLiteral("2. SELECT NECESSARY FILES"));
    m_hint3 = redLabel(
        inner,
        QStringLiteral(
            "3. PRESS BUTTON \"EXPORT OF PRICES ACCORDING TO THE SPECIFIED DATA IN THE SELECTED FILES\""));
    // The three hints get a 10-pixel font and no spacing between them. Stacked beside the buttons
    // with stretch 1, they take the rest of the row's width.
    for (QLabel* l : {m_hint1, m_hint2, m_hint3}) {
        QFont f = l->font();
        f.setPixelSize(10);
        l->setFont(f);
        hints->addWidget(l);
    }
    top->addSpacing(8);
    top->addLayout(hints, 1);
    v->addLayout(top);
    m_fileList = checkList(inner);
    // A list takes no buddy, so the list borrows the "SELECT NECESSARY FILES" hint as its
    // accessible name.
    m_fileList->setAccessibleName(m_hint2->text());
    v->addWidget(m_fileList, 1);
    // Checked by default, so a user who changes nothing gets the zero-prices-only mode.
    m_zeroPricesOnlyBox = new QCheckBox(QStringLiteral("Edit only zero prices"), inner);
    m_zeroPricesOnlyBox->setChecked(true);
    v->addWidget(m_zeroPricesOnlyBox);
    m_exportButton = wideButton(
        inner,
        QStringLiteral("  EXPORT OF PRICES ACCORDING TO THE SPECIFIED DATA IN THE SELECTED FILES ..."));
    m_exportButton->setIcon(
        PictureIcon(QStringLiteral("x-office-spreadsheet"), QStringLiteral("$"), QColor(0x2E, 0x7D, 0x32)));
    m_exportButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Expanding width with fixed height lets the long caption span the inner widget without
    // growing taller than its minimum.
    m_exportButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    v->addWidget(m_exportButton);
    auto* matrix = new QHBoxLayout;
    m_matrixButton = wideButton(
        inner, QStringLiteral("  PRICES OF THE SELECTED FILES AT THE SHOPS TICKED FOR COMPARISON ..."));
    m_matrixButton->setIcon(
        PictureIcon(QStringLiteral("view-grid"), QStringLiteral("#"), QColor(0x2E, 0x7D, 0x32)));
    m_matrixButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_matrixButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // This box starts unchecked and shares the row with the matrix button, which takes all the
    // remaining width (stretch 1).
    m_matrixCopyBox = new QCheckBox(QStringLiteral("Also .changed.xlsx with the lowest"), inner);
    matrix->addWidget(m_matrixButton, 1);
    matrix->addWidget(m_matrixCopyBox);
    v->addLayout(matrix);
    setInnerPart(inner, 45);
}

void ComparePanel::buildControls()
{
    m_title = titleRow(this, m_foldButton, QStringLiteral("+"), QStringLiteral("COMPARE PRICES"));
    auto* inner = new QWidget(this);
    inner->move(6, 45);
    auto* v = new QVBoxLayout(inner);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);
    auto* top = new QHBoxLayout;
    // "enter number" is real field text, not a placeholder, so text() returns it until the user
    // changes it.
    m_partNumberField = new QLineEdit(QStringLiteral("enter number"), inner);
    // No caption beside it: the text it starts with says what goes in.
    m_partNumberField->setAccessibleName(QStringLiteral("Part number"));
    // Yellow base, black bold 19-pixel text in a fixed 220x32 box, so the field stands out from
    // the rest of the row.
    QPalette ep = m_partNumberField->palette();
    ep.setColor(QPalette::Base, Qt::yellow);
    ep.setColor(QPalette::Text, Qt::black);
    m_partNumberField->setPalette(ep);
    setBold(m_partNumberField, 19);
    m_partNumberField->setFixedSize(220, 32);
    // brandListClosed runs, queued, after each close of a drop-down that was shown. It does not
    // run when disabling the box hides the popup.
    m_brandBox = new CloseUpComboBox(inner, [this] { brandListClosed(); });
    m_brandBox->setMaxVisibleItems(30);
    // "select BRAND" sits at index 0 and starts selected, as a prompt.
    m_brandBox->addItem(QStringLiteral("select BRAND"));
    m_brandBox->setCurrentIndex(0);
    m_brandBox->setMinimumHeight(28);
    m_compareButton = pictureButton(
        inner, PictureIcon(QStringLiteral("edit-find"), QStringLiteral("\u2315"), QColor(0x2E, 0x7D, 0x32)),
        QString(), 32, QStringLiteral("Compare prices"));
    m_supplierListButton = pictureButton(
        inner,
        PictureIcon(QStringLiteral("preferences-system"), QStringLiteral("S"), QColor(0x6A, 0x1B, 0x9A)),
        QStringLiteral("CONFIGURE THE LIST OF SUPPLIERS NEEDED FOR COMPARE THE PRICES"));
    m_cleanGridButton = pictureButton(
        inner, PictureIcon(QStringLiteral("edit-clear"), QStringLiteral("\u2717"), QColor(0xC6, 0x28, 0x28)),
        QStringLiteral("CLEAN OF TABLE"));
    m_exportGridButton = pictureButton(
        inner,
        PictureIcon(QStringLiteral("x-office-spreadsheet"), QStringLiteral("X"), QColor(0x2E, 0x7D, 0x32)),
        QStringLiteral("EXPORT DATA OF LIST IN EXCEL"));
    top->addWidget(m_partNumberField);
    top->addWidget(m_brandBox, 1);
    top->addWidget(m_compareButton);
    top->addSpacing(12);
    top->addWidget(m_supplierListButton);
    top->addWidget(m_cleanGridButton);
    top->addWidget(m_exportGridButton);
    v->addLayout(top);

    // The grid starts with one row and five columns, and no row numbers. Every row is 19 pixels
    // tall by default and cannot be resized below that.
    m_comparisonGrid = new QTableWidget(1, 5, inner);
    m_comparisonGrid->setAccessibleName(QStringLiteral("COMPARE PRICES"));
    m_comparisonGrid->verticalHeader()->setVisible(false);
    m_comparisonGrid->verticalHeader()->setDefaultSectionSize(19);
    m_comparisonGrid->verticalHeader()->setMinimumSectionSize(19);
    // Contiguous selection allows block selection. AllEditTriggers makes a cell editable on any
    // trigger, including typing.
    m_comparisonGrid->setSelectionMode(QAbstractItemView::ContiguousSelection);
    m_comparisonGrid->setEditTriggers(QAbstractItemView::AllEditTriggers);
    v->addWidget(m_comparisonGrid, 1);
    m_cleanBeforeSearchBox = new QCheckBox(QStringLiteral("Clean the table for each search"), inner);
    // Checked by default, so each search starts from an emptied table.
    m_cleanBeforeSearchBox->setChecked(true);
    v->addWidget(m_cleanBeforeSearchBox);
    setInnerPart(inner, 45);
}

void MainWindow::arrangeWindow()
{
    // The old height is saved so the folding rules run only when the work area really changed
    // size.
    const int oldWorkHeight = m_workArea->height();
    int y = 0;
    // Panels stack from the top, and a negative panel height counts as 0. For example, with panels
    // of 210 and 190 pixels, the status line sits at y=400 and the body starts at 422 with 660 −
    // 422 = 238 pixels.
    m_panelSettingData->setGeometry(0, y, width(), std::max(0, m_panelSettingData->panelHeight()));
    y += std::max(0, m_panelSettingData->panelHeight());
    m_panelExportSettings->setGeometry(0, y, width(), std::max(0, m_panelExportSettings->panelHeight()));
    y += std::max(0, m_panelExportSettings->panelHeight());
    statusLabel->setGeometry(0, y, width(), StatusHeight);
    y += StatusHeight;
    // The body's height is clamped to 0 when the panels and the status line together exceed the
    // window height.
    m_body->setGeometry(0, y, width(), std::max(0, height() - y));
    m_toolColumn->setGeometry(0, 0, ToolColumnWidth, m_body->height());
    m_workArea->setGeometry(ToolColumnWidth, 0, width() - ToolColumnWidth, m_body->height());
    // restack runs after the work area has its new size, so the list panels are stacked within the
    // height just set.
    m_workArea->restack();
    // Resize events of a hidden window come late; the folding rules must not wait for them.
    if (m_workArea->height() != oldWorkHeight)
        panelLayout();
}

int MainWindow::workAreaHeight() const
{
    // Reports the height arrangeWindow last gave the work area; before the first arrangeWindow,
    // this is the widget's initial height.
    return m_workArea->height();
}
