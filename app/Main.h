#pragma once

#include "Panels.h"
#include "compare/ComparisonRun.h"
#include "compare/ListBrandsForComparePrices.h"
#include "compare/PartLookup.h"
#include "compare/WaitCompare.h"
#include "export/PriceSheet.h"
#include "maint/ProgramUpdate.h"
#include "tables/PreparationTables.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <chrono>
#include <memory>

class CatalogueConnection;
class CatalogueLists;
class ExportFileList;
class PriceExportRun;
class PriceHistory;
class PriceHistoryWindow;
class FoldPanel;
class LinkLabel;
class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QTableWidget;
class QToolButton;
class SettingsStore;
class RunWindow;
class StatusLine;
class TecDocConnection;
class TopStack;

// Where the main window finds its files and servers; tests pass their own folder and addresses.
struct MainOptions
{
    QString folder;         // the program folder (ProgramFolder()), with its trailing separator
    QString updateHost;     // host of the version history
    QString programVersion; // major.minor.release
    std::chrono::milliseconds releaseDeadline{10000};
    bool releaseCheck = true;
    // Plain-http page deadline of each comparison job, and the limits of the comparison's session.
    std::chrono::milliseconds pageDeadline = kPageDeadline;
    TransferLimits transferLimits;
    UpdateSettings update; // the program update, from the deployment's update host
    // How the price export opens a workbook; the workbook access layer when empty.
    PriceSheetOpener priceSheetOpener;
    static MainOptions defaults();
};

// The main window: settings panels, status line, tool column and the five list panels.
// Controls carry their component names; handlers are named after control and event. It is the
// comparison run's view of the grid, the comparison supplier list and the wait window.
class TForm1 : public QWidget, public ComparisonWindow
{
    Q_OBJECT
public:
    explicit TForm1(const MainOptions& options = MainOptions::defaults(), QWidget* parent = nullptr);
    ~TForm1() override;

    const MainOptions& options() const { return m_options; }

    // The status line, repainted at once after every change.
    void setStatusText(const QString& text);
    QString statusText() const;

    // The sequences of the window's life.
    void FormCreate();
    void FormShow();
    void FormActivate();
    bool FormCloseQuery(); // false keeps the window open

    // Panels.
    void SpeedButton4Click();
    void SpeedButton6Click();
    void SpeedButton1Click();
    void SpeedButton11Click();
    void SpeedButton10Click();
    void SpeedButton2Click();
    void SpeedButton20Click();
    void panelLayout();
    void SpeedButton8Click();
    void SpeedButton19Click();
    void SpeedButton25Click();

    // Supplier list.
    void ComboBox2Change();
    void ComboBox5CloseUp();
    void SpeedButton5Click();

    // Help, links, update, debug log, re-connect.
    void SpeedButton9Click();
    void Label14Click();
    void Label27Click();
    void SpeedButton17Click();
    void Action1Execute();
    void SpeedButton12Click();
    void ComboBox1Change(int position);

    // The comparison's secondary windows, created after the main window; the supplier list must
    // have been filled (TForm3::FormCreate) from supplierCaptions().
    void setCompareWindows(TForm3* supplierList, TForm4* waitWindow);
    TForm3* compareSupplierList() const { return m_form3; }
    TForm4* waitWindow() const { return m_form4; }
    QStringList supplierCaptions() const; // the items of ComboBox2

    // Comparison panel (MainCompare.cpp).
    void Edit8MouseEnter();
    void Edit8KeyPress(QChar key); // '\r' looks the number up, any other key resets the brand list
    void ComboBox4Change();
    void ComboBox4CloseUp();
    void SpeedButton22Click();
    void SpeedButton23Click();
    void SpeedButton24Click();
    // Hands the whole grid to the desktop's spreadsheet program as a new formatted workbook.
    void SpeedButton21Click();
    bool isComparing() const { return m_comparing; }

    // The progress window, created after the main window (MainTables.cpp).
    void setProgressWindow(TForm2* progressWindow);
    TForm2* progressWindow() const { return m_form2; }
    // "PREPARATION TABLES" and the export file list (MainTables.cpp).
    void SpeedButton7Click();
    void SpeedButton14Click();
    void SpeedButton18Click();
    void SpeedButton15Click();
    // The parts table export in the progress window, with the inputs as the controls hold them now.
    void runPartsTables(RunWindow& window);
    // The workbook price export (MainTables.cpp): its start button and its run in the progress window.
    void SpeedButton16Click();
    void runPriceExport(RunWindow& window, const std::shared_ptr<InternetSession>& session);
    // The items of CheckListBox3.
    ExportFileList* exportFiles = nullptr;

    // Export file list: the control character 30 (Ctrl+^) builds the catalogue scripts from TecDoc
    // on an empty list and loads the ticked scripts on a filled one, when the folder field names a
    // folder and Marrowgate.ini lies beside the program. The list gets the key as well.
    void CheckListBox3KeyPress(QChar key);
    bool isMaintenanceRunning() const { return m_maintenanceRunning; }

    // ComparisonWindow.
    int gridRowCount() const override;
    void setGridRowCount(int rows) override;
    void setGridCell(int row, int column, const QString& text) override;
    int compareSupplierCount() const override;
    bool isCompareSupplierTicked(int index) const override;
    void tickCompareSupplier(int index) override;
    QString compareSupplierCaption(int index) const override;
    void showWaitWindow() override;
    void closeWaitWindow() override;
    void whileWaiting() override;

    // Price history (MainHistory.cpp): every comparison and price export row is remembered; the
    // history window opens for the part of the grid's current row, else of the brand list.
    PriceHistory* priceHistory() const { return m_history.get(); }
    void openPriceHistory();
    // The menu the grid and the part number field show on a right click, "Price history ..." last.
    QMenu* contextMenuFor(QWidget* control);
    PriceHistoryWindow* priceHistoryWindow() const { return m_historyWindow; }

    bool startupDone() const { return m_startupDone; }
    int workAreaHeight() const;
    FoldPanel* listPanel(PanelFolding::ListPanel panel) const { return m_listPanels[panel]; }
    FoldPanel* settingDataPanel() const { return m_panelSettingData; }
    FoldPanel* exportSettingsPanel() const { return m_panelExportSettings; }

    // The catalogue connection with its query (Q_MYSQL is CON_MYSQL->query()), and the lists
    // shown in ComboBox1, CheckListBox1 and CheckListBox2.
    CatalogueConnection* CON_MYSQL = nullptr;
    CatalogueLists* catalogueLists = nullptr;
    StatusLine& statusLine() const { return *m_statusLine; }
    // The TecDoc connection of the catalogue builder, with its query Q_TECDOC.
    std::unique_ptr<TecDocConnection> CON_TECDOC;
    // What the server reported at the start-up connect; empty when unknown.
    QString catalogueDataVersion;
    QString programVersionText;

    // The controls, each with its name as objectName (findChild finds it). Settings panel "SETTING DATA".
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
    // List panel "COMPARE PRICES". StringGrid1's header row is its horizontal header, so grid row
    // r (counted with the header) is table row r - 1.
    QToolButton* SpeedButton20 = nullptr; // folds the panel
    QLabel* Label26 = nullptr;            // panel title
    QToolButton* SpeedButton22 = nullptr; // shows the comparison supplier list
    QToolButton* SpeedButton24 = nullptr; // cleans the comparison grid
    QToolButton* SpeedButton21 = nullptr; // exports the comparison grid to a workbook
    QTableWidget* StringGrid1 = nullptr;  // comparison grid
    QCheckBox* CheckBox2 = nullptr;       // clean the grid before each search
    QLineEdit* Edit8 = nullptr;           // part number to look up
    QComboBox* ComboBox4 = nullptr;       // the brand list: parts found for the number
    QToolButton* SpeedButton23 = nullptr; // compares the chosen part's prices
    // Ctrl+M: debug log on and off.
    QAction* Action1 = nullptr;
    // Ctrl+H and "Price history ..." in the context menus of the grid and the part number field.
    QAction* ActionPriceHistory = nullptr;

signals:
    void statusTextChanged(const QString& text);

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // MainControls.cpp
    void buildControls();
    void buildSettingDataPanel();
    void buildExportSettingsPanel();
    void buildToolColumn();
    void buildBrandsPanel();
    void buildTradeGroupsPanel();
    void buildPreparationPanel();
    void buildExportPricesPanel();
    void buildComparePanel();
    void connectHandlers();
    void arrangeWindow();

    // Main.cpp
    void toggleListPanel(PanelFolding::ListPanel panel);
    PanelFolding::Captions listCaptions() const;
    QToolButton* listButton(PanelFolding::ListPanel panel) const;
    QString settingsPath() const;

    // MainStartup.cpp
    void restoreSettings(SettingsStore& store);
    void restoreSupplier(SettingsStore& store);
    void writeSettings(SettingsStore& store);
    void checkRelease();

    // MainLists.cpp: the catalogue lists mirrored into their controls.
    void connectCatalogue();
    void showLanguages();
    void showBrands();
    void showTradeGroups();
    void closeConnections();

    // MainCompare.cpp
    void connectCompareHandlers();
    void lookupTypedPart();
    void resetBrandList();
    ComparisonSettings comparisonSettings() const;

    // MainTables.cpp
    void connectTablesHandlers();
    void showExportFiles();

    // MainHistory.cpp
    void createPriceHistory();
    void connectHistoryHandlers();
    BrandItemParts historyPart(bool gridFirst) const;
    void showPriceHistory(bool gridFirst);

    // MainUpdate.cpp: the program update of the update button and of a newer release at start-up.
    void runProgramUpdate();

    // MainMaintenance.cpp
    void connectMaintenance();

    MainOptions m_options;
    std::unique_ptr<StatusLine> m_statusLine;
    bool m_mirroring = false;
    bool m_showRun = false;
    bool m_startupStarted = false;
    bool m_startupDone = false;
    bool m_startupRunning = false;
    bool m_closeAfterStartup = false;
    bool m_comparing = false;
    bool m_maintenanceRunning = false;
    bool m_closeAfterMaintenance = false;
    bool m_dropBrandListAgain = false; // "select BRAND" chosen: drop the list once its close-up ran
    QPointer<TForm3> m_form3;
    QPointer<TForm4> m_form4;
    QPointer<TForm2> m_form2;
    std::unique_ptr<PriceExportRun> m_priceExport;
    std::unique_ptr<PriceHistory> m_history;
    PriceHistoryWindow* m_historyWindow = nullptr;
    bool m_mirroringFiles = false;

    FoldPanel* m_panelSettingData = nullptr;
    FoldPanel* m_panelExportSettings = nullptr;
    QWidget* m_body = nullptr;
    QWidget* m_toolColumn = nullptr;
    TopStack* m_workArea = nullptr;
    FoldPanel* m_listPanels[PanelFolding::ListPanelCount] = {};
};
