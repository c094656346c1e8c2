#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class ComparePanel;
struct BrandItemParts;
class PriceHistory;
class PriceHistoryWindow;
class QAction;
class QWidget;

// The price history as the main window offers it: the store that remembers every comparison and
// price export row, and the history window. The main window's action (Ctrl+H) opens the window for
// the grid's current row when the grid has the focus, else for the brand list's choice; the
// comparison panel's context menus open it for the row clicked.
class MainHistory final : public QObject
{
    Q_OBJECT
public:
    struct Setup
    {
        QWidget* owner = nullptr; // owns the window; notices are shown over it
        QString folder;           // the program folder, where the local file lives
        QString settingsPath;     // [PRICEHISTORY] names a shared server
        // Told on the window thread when the history falls back to the file or turns off.
        std::function<void(const QString&)> notice;
        // Where the window's "Export ..." starts; empty: the user's documents, not the program folder.
        std::function<QString()> exportFolder;
    };

    explicit MainHistory(Setup setup);
    ~MainHistory() override;

    void connectOpeners(QAction* action, ComparePanel& panel);

    PriceHistory* store() const { return m_store.get(); }
    PriceHistoryWindow* window() const;
    // Opens the window as the action does.
    void open();
    // Opens the window for this part.
    void openPart(const QString& brand, const QString& part);

private:
    void show(bool gridFirst);
    void showPart(const BrandItemParts& part);

    Setup m_setup;
    std::unique_ptr<PriceHistory> m_store;
    QPointer<PriceHistoryWindow> m_window;
    ComparePanel* m_panel = nullptr;
};
