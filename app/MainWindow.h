#pragma once

#include "BusyState.h"
#include "MainControls.h"
#include "MainOptions.h"
#include "platform/ProgressWindow.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

class CatalogueConnection;
class CatalogueLists;
class MainHistory;
class SettingsStore;
class StatusLine;
class TecDocConnection;
struct ComparisonSettings;
struct ProgressRuns;

// The main window: settings panels, status line, tool column and the five list panels, the last
// of them the "COMPARE PRICES" panel (ComparePanel). Controls keep their component names as object
// names (tests and screen readers find them by those); members are named after what they hold and
// handlers after what they do.
class MainWindow : public QWidget, private MainControls
{
    Q_OBJECT
public:
    explicit MainWindow(const MainOptions& options = MainOptions::defaults(), QWidget* parent = nullptr);
    ~MainWindow() override;

    const MainOptions& options() const { return m_options; }

    // The status line, repainted at once after every change.
    void setStatusText(const QString& text);
    QString statusText() const;

    // The sequences of the window's life.
    void prepareOnCreate();
    void startUpOnFirstShow();
    void extendCaptionOnActivation();
    bool saveBeforeClose(); // false keeps the window open
    // The work that lets events through while it runs; a close meanwhile waits for its end.
    BusyState::Work busy() const { return m_busy.work(); }

    // Panels.
    void foldSettingDataClicked();
    void foldExportSettingsClicked();
    void foldBrandsClicked();
    void foldTradeGroupsClicked();
    void foldPreparationTablesClicked();
    void foldExportPricesClicked();
    void foldComparePricesClicked();
    void panelLayout();
    void tickAllInListClicked();
    void explainThreadsClicked();
    void explainFactorClicked();
    ComparePanel& comparePanel() const { return *m_comparePanel; }

    // Supplier list.
    void supplierChanged();
    void ebaySortChosen();
    void openSupplierHomePageClicked();
    QStringList supplierCaptions() const; // the items of supplierBox

    // Help, links, update, debug log, re-connect.
    void openHelpClicked();
    void orderExportLinkClicked();
    void versionHistoryLinkClicked();
    void updateProgramClicked();
    void toggleDebugLogTriggered();
    void reconnectClicked();

    void languageChanged(int position); // the export language (MainLists.cpp)
    // The price history's store and window (MainHistory.h).
    MainHistory& history() const { return *m_history; }

    // The progress window, created after the main window (MainTables.cpp).
    void setProgressWindow(ProgressWindow* progressWindow);
    ProgressWindow* progressWindow() const { return m_progressWindow; }
    // "PREPARATION TABLES" (MainTables.cpp).
    void exportPartsTablesClicked();
    // The workbook price export of the "EXPORT PRICES" panel's ticked files (MainTables.cpp).
    void exportPricesClicked();
    // Prices the ticked files at the shops ticked in the comparison's supplier list.
    void supplierMatrixClicked();
    ExportPricesPanel& exportPricesPanel() const { return *m_exportPricesPanel; }

    // Export file list: the control character 30 (Ctrl+^) builds the catalogue scripts from TecDoc
    // on an empty list and loads the ticked scripts on a filled one, when the folder field names a
    // folder and Marrowgate.ini lies beside the program. The list gets the key as well.
    void fileListKeyPressed(QChar key);

    bool startupDone() const { return m_startupDone; }
    int workAreaHeight() const;
    FoldPanel* listPanel(PanelFolding::ListPanel panel) const { return m_listPanels[panel]; }
    FoldPanel* settingDataPanel() const { return m_panelSettingData; }
    FoldPanel* exportSettingsPanel() const { return m_panelExportSettings; }

    // The catalogue connection with its query, and the lists
    // shown in languageBox, brandList and tradeGroupList.
    CatalogueConnection* catalogueConnection = nullptr;
    CatalogueLists* catalogueLists = nullptr;
    StatusLine& statusLine() const { return *m_statusLine; }
    // The TecDoc connection of the catalogue builder, with its query.
    std::unique_ptr<TecDocConnection> tecDocConnection;
    // What the server reported at the start-up connect; empty when unknown.
    QString catalogueDataVersion;
    QString programVersionText;

signals:
    void statusTextChanged(const QString& text);

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildControls(); // MainControls.cpp
    void connectHandlers();
    void arrangeWindow();
    void toggleListPanel(PanelFolding::ListPanel panel);
    PanelFolding::Captions listCaptions() const;
    QToolButton* listButton(PanelFolding::ListPanel panel) const;
    QString settingsPath() const;
    ComparisonSettings comparisonSettings() const;

    // MainStartup.cpp
    void startUp();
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

    void connectTablesHandlers(); // MainTables.cpp
    void runProgramUpdate();      // MainUpdate.cpp
    void connectMaintenance();    // MainMaintenance.cpp

    MainOptions m_options;
    BusyState m_busy;
    std::unique_ptr<StatusLine> m_statusLine;
    bool m_mirroring = false;
    bool m_showRun = false;
    bool m_startupStarted = false;
    bool m_startupDone = false;
    QPointer<ProgressWindow> m_progressWindow;
    std::unique_ptr<ProgressRuns> m_runs;
    std::unique_ptr<MainHistory> m_history;
};
