#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class AlertsWindow;
class DesktopNotifier;
class HistorySink;
class PriceHistory;
class QAction;
class QLabel;
class QWidget;
class RunObservations;
struct FiredAlert;

// Alerts as the main window offers them: the rules are evaluated after each comparison and price
// export, a run that fired some shows one desktop notification, the status line counts the unseen
// alerts, and the Alerts window (Ctrl+L, "Alerts ..." in the comparison's context menus) lists them.
class MainAlerts final : public QObject
{
    Q_OBJECT
public:
    enum class Run { Comparison, PriceExport };

    struct Setup
    {
        QWidget* owner = nullptr;     // owns the window
        QLabel* statusLine = nullptr; // the count sits at its right end
        PriceHistory* history = nullptr;
        std::function<void(const QString&)> status;
        std::function<void(const QString& brand, const QString& part)> openPart;
    };

    explicit MainAlerts(Setup setup);
    ~MainAlerts() override;

    // The sink a run records into: the history, with a copy of the run kept for the evaluation.
    HistorySink* beginRun(Run run);
    // Evaluates the rules on the run's observations, notifies, and returns what fired.
    QList<FiredAlert> endRun(Run run);

    void connectOpener(QAction* action);
    void open();
    AlertsWindow* window() const;
    DesktopNotifier& notifier() const { return *m_notifier; }
    // Reads the unseen alerts again into the status line's count.
    void refreshCount();
    QLabel* countLabel() const { return m_count; }

private:
    Setup m_setup;
    std::unique_ptr<RunObservations> m_runs[2];
    std::unique_ptr<DesktopNotifier> m_notifier;
    QPointer<AlertsWindow> m_window;
    QLabel* m_count = nullptr;
};
