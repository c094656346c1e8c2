#pragma once

#include "Panels.h"

class ComparePanel;
class ExportPricesPanel;
class FoldPanel;
class LinkLabel;
class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QToolButton;
class QWidget;
class TopStack;

// The main window's controls, each with its name as objectName (tests and screen readers find it
// by that name), and the parts that arrange them. The window inherits them privately; the
// "EXPORT PRICES" and "COMPARE PRICES" panels keep their own (ExportPricesPanel, ComparePanel).
struct MainControls
{
    // Settings panel "SETTING DATA".
    QToolButton* settingDataFoldButton = nullptr; // folds the panel
    QLabel* settingDataTitle = nullptr;           // panel title
    QLineEdit* workingFolderField = nullptr;      // working folder
    QComboBox* languageBox = nullptr;             // export language, text may be typed
    QLineEdit* dataVersionField = nullptr;        // catalogue data version, read-only
    // Settings panel "EXPORT PRICES".
    QToolButton* exportSettingsFoldButton = nullptr; // folds the panel
    QLabel* exportSettingsTitle = nullptr;           // panel title
    QComboBox* supplierBox = nullptr;                // supplier whose prices the export fetches
    QToolButton* supplierHomePageButton = nullptr;   // opens the chosen supplier's home page
    QLabel* ebaySortCaption = nullptr;               // caption of the eBay sort order
    QComboBox* ebaySortBox = nullptr;                // eBay sort order, enabled for eBay sites
    QLineEdit* priceFactorField = nullptr;           // price factor
    QToolButton* explainFactorButton = nullptr;      // explains the price factor
    QLineEdit* threadCountField = nullptr;           // number of export threads
    QToolButton* explainThreadsButton = nullptr;     // explains the threads field
    LinkLabel* orderExportLink = nullptr;            // link: order a price export from another site
    // Status line.
    QLabel* statusLabel = nullptr; // status line
    // Tool column.
    QToolButton* helpButton = nullptr;          // opens the help file
    QToolButton* reconnectButton = nullptr;     // reconnects to the catalogue server
    QToolButton* tickAllInListButton = nullptr; // ticks or unticks the open brand or trade group list
    LinkLabel* versionHistoryLink = nullptr;    // link: version history
    QToolButton* updateButton = nullptr;        // updates the program
    // List panel "BRANDS".
    QToolButton* brandsFoldButton = nullptr; // folds the panel
    QLabel* brandsTitle = nullptr;           // panel title
    QListWidget* brandList = nullptr;        // brand list
    // List panel "TRADE GROUPS".
    QToolButton* tradeGroupsFoldButton = nullptr; // folds the panel
    QLabel* tradeGroupsTitle = nullptr;           // panel title
    QListWidget* tradeGroupList = nullptr;        // trade group list of the export language
    // List panel "PREPARATION TABLES".
    QToolButton* preparationFoldButton = nullptr; // folds the panel
    QLabel* preparationTitle = nullptr;           // panel title
    QLabel* tableSettingsCaption = nullptr;       // caption of the table settings
    QLineEdit* maxRowsField = nullptr;            // maximum rows per table
    QComboBox* separatorBox = nullptr;            // column separator of the tables
    QLabel* preparationHint1 = nullptr;           // instruction line 1
    QLabel* preparationHint2 = nullptr;           // instruction line 2
    QLabel* preparationHint3 = nullptr;           // instruction line 3
    QToolButton* exportTablesButton = nullptr;    // starts the parts table export
    // List panel "EXPORT PRICES".
    ExportPricesPanel* m_exportPricesPanel = nullptr;
    // List panel "COMPARE PRICES".
    ComparePanel* m_comparePanel = nullptr;
    // Ctrl+M: debug log on and off.
    QAction* debugLogAction = nullptr;
    // Ctrl+H: the price history of the comparison's part.
    QAction* priceHistoryAction = nullptr;
    // Ctrl+L: the Alerts window.
    QAction* alertsAction = nullptr;

    FoldPanel* m_panelSettingData = nullptr;
    FoldPanel* m_panelExportSettings = nullptr;
    QWidget* m_body = nullptr;
    QWidget* m_toolColumn = nullptr;
    TopStack* m_workArea = nullptr;
    FoldPanel* m_listPanels[PanelFolding::ListPanelCount] = {};

    // MainControls.cpp: the panels with their designed texts, states and looks.
    void buildSettingDataPanel();
    void buildExportSettingsPanel();
    void buildToolColumn();
    void buildBrandsPanel();
    void buildTradeGroupsPanel();
    void buildPreparationPanel();
};
