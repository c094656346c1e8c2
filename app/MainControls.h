#pragma once

#include "Panels.h"

class ComparePanel;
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
// "COMPARE PRICES" panel keeps its own (ComparePanel).
struct MainControls
{
    // Settings panel "SETTING DATA".
    QToolButton* SpeedButton4 = nullptr; // folds the panel
    QLabel* Label6 = nullptr;            // panel title
    QLineEdit* Edit1 = nullptr;          // working folder
    QComboBox* ComboBox1 = nullptr;      // export language, text may be typed
    QLineEdit* Edit2 = nullptr;          // catalogue data version, read-only
    // Settings panel "EXPORT PRICES".
    QToolButton* SpeedButton6 = nullptr;  // folds the panel
    QLabel* Label12 = nullptr;            // panel title
    QComboBox* ComboBox2 = nullptr;       // supplier whose prices the export fetches
    QToolButton* SpeedButton5 = nullptr;  // opens the chosen supplier's home page
    QLabel* Label28 = nullptr;            // caption of the eBay sort order
    QComboBox* ComboBox5 = nullptr;       // eBay sort order, enabled for eBay sites
    QLineEdit* Edit4 = nullptr;           // price factor
    QToolButton* SpeedButton25 = nullptr; // explains the price factor
    QLineEdit* Edit7 = nullptr;           // number of export threads
    QToolButton* SpeedButton19 = nullptr; // explains the threads field
    LinkLabel* Label14 = nullptr;         // link: order a price export from another site
    // Status line.
    QLabel* StaticText1 = nullptr; // status line
    // Tool column.
    QToolButton* SpeedButton9 = nullptr;  // opens the help file
    QToolButton* SpeedButton12 = nullptr; // reconnects to the catalogue server
    QToolButton* SpeedButton8 = nullptr;  // ticks or unticks the open brand or trade group list
    LinkLabel* Label27 = nullptr;         // link: version history
    QToolButton* SpeedButton17 = nullptr; // updates the program
    // List panel "BRANDS".
    QToolButton* SpeedButton1 = nullptr;  // folds the panel
    QLabel* Label1 = nullptr;             // panel title
    QListWidget* CheckListBox1 = nullptr; // brand list
    // List panel "TRADE GROUPS".
    QToolButton* SpeedButton11 = nullptr; // folds the panel
    QLabel* Label13 = nullptr;            // panel title
    QListWidget* CheckListBox2 = nullptr; // trade group list of the export language
    // List panel "PREPARATION TABLES".
    QToolButton* SpeedButton10 = nullptr; // folds the panel
    QLabel* Label11 = nullptr;            // panel title
    QLabel* Label20 = nullptr;            // caption of the table settings
    QLineEdit* Edit5 = nullptr;           // maximum rows per table
    QComboBox* ComboBox3 = nullptr;       // column separator of the tables
    QLabel* Label15 = nullptr;            // instruction line 1
    QLabel* Label16 = nullptr;            // instruction line 2
    QLabel* Label17 = nullptr;            // instruction line 3
    QToolButton* SpeedButton7 = nullptr;  // starts the parts table export
    // List panel "EXPORT PRICES".
    QToolButton* SpeedButton2 = nullptr;  // folds the panel
    QLabel* Label2 = nullptr;             // panel title
    QToolButton* SpeedButton14 = nullptr; // refreshes the file list
    QToolButton* SpeedButton18 = nullptr; // ticks or unticks every file
    QToolButton* SpeedButton15 = nullptr; // opens the selected file
    QLabel* Label23 = nullptr;            // instruction line 1
    QLabel* Label22 = nullptr;            // instruction line 2
    QLabel* Label21 = nullptr;            // instruction line 3
    QListWidget* CheckListBox3 = nullptr; // file list of the working folder
    QCheckBox* CheckBox1 = nullptr;       // fill only zero prices
    QToolButton* SpeedButton16 = nullptr; // starts the workbook price export
    // List panel "COMPARE PRICES".
    ComparePanel* m_comparePanel = nullptr;
    // Ctrl+M: debug log on and off.
    QAction* Action1 = nullptr;
    // Ctrl+H: the price history of the comparison's part.
    QAction* ActionPriceHistory = nullptr;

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
    void buildExportPricesPanel();
};
