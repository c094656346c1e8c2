#pragma once

#include "BusyState.h"
#include "MainControls.h"
#include "MainOptions.h"
#include "tables/PreparationTables.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

class CatalogueConnection;
class CatalogueLists;
class ExportFileList;
class MainHistory;
class SettingsStore;
class StatusLine;
class TecDocConnection;
struct ComparisonSettings;
struct ProgressRuns;

// The main window: settings panels, status line, tool column and the five list panels, the last
// of them the "COMPARE PRICES" panel (ComparePanel). Controls carry their component names as object
// names; handlers are named after control and event.
class TForm1 : public QWidget, private MainControls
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
    // The work that lets events through while it runs; a close meanwhile waits for its end.
    BusyState::Work busy() const { return m_busy.work(); }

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
    ComparePanel& comparePanel() const { return *m_comparePanel; }

    // Supplier list.
    void ComboBox2Change();
    void ComboBox5CloseUp();
    void SpeedButton5Click();
    QStringList supplierCaptions() const; // the items of ComboBox2

    // Help, links, update, debug log, re-connect.
    void SpeedButton9Click();
    void Label14Click();
    void Label27Click();
    void SpeedButton17Click();
    void Action1Execute();
    void SpeedButton12Click();

    void ComboBox1Change(int position); // the export language (MainLists.cpp)
    // The price history's store and window (MainHistory.h).
    MainHistory& history() const { return *m_history; }

    // The progress window, created after the main window (MainTables.cpp).
    void setProgressWindow(TForm2* progressWindow);
    TForm2* progressWindow() const { return m_form2; }
    // "PREPARATION TABLES" and the export file list (MainTables.cpp).
    void SpeedButton7Click();
    void SpeedButton14Click();
    void SpeedButton18Click();
    void SpeedButton15Click();
    // The workbook price export (MainTables.cpp).
    void SpeedButton16Click();
    // The items of CheckListBox3.
    ExportFileList* exportFiles = nullptr;

    // Export file list: the control character 30 (Ctrl+^) builds the catalogue scripts from TecDoc
    // on an empty list and loads the ticked scripts on a filled one, when the folder field names a
    // folder and Marrowgate.ini lies beside the program. The list gets the key as well.
    void CheckListBox3KeyPress(QChar key);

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
    void showExportFiles();
    void runProgramUpdate();   // MainUpdate.cpp
    void connectMaintenance(); // MainMaintenance.cpp

    MainOptions m_options;
    BusyState m_busy;
    std::unique_ptr<StatusLine> m_statusLine;
    bool m_mirroring = false;
    bool m_showRun = false;
    bool m_startupStarted = false;
    bool m_startupDone = false;
    QPointer<TForm2> m_form2;
    std::unique_ptr<ProgressRuns> m_runs;
    std::unique_ptr<MainHistory> m_history;
};
