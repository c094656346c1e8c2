#pragma once

#include "platform/OwnedWindow.h"
#include "platform/RunWindow.h"

#include <exception>
#include <functional>

class QFrame;
class QLabel;
class QToolButton;

// The progress window in which the two long runs execute: no frame, five caption labels and the
// bottom button. Created hidden with the main window as owner, shown and hidden afterwards; while
// shown the main window is disabled and this window stays usable over it.
//
// A start button sets the mode and its run (WindowRun) and shows the window; the run starts when
// the window becomes active and executes inside that activation, on the window thread, letting the
// window process its events now and then (RunWindow). The window is only the frame: what a run
// needs (a connection, workers, an internet session) is the run's. Escape, or "Stop export" in
// price export mode, asks
// "Stop export ?" and stores the answer as the stop request. Whatever way a run ends, the window
// ends with its "Close panel" button and the main window stays disabled until the user presses it;
// the error that ended a run (StopExportData for a stop) is reported after that.
class ProgressWindow : public OwnedWindow, public RunWindow
{
    Q_OBJECT
public:
    enum Mode { NoMode = 0, PartsTableMode = 1, PriceExportMode = 2 };

    static constexpr QLatin1String kStopQuestion{"Stop export ?"};
    static constexpr QLatin1String kCloseCaption{"Close panel"};
    static constexpr QLatin1String kStopCaption{"Stop export"};

    explicit ProgressWindow(QWidget* mainWindow = nullptr);
    ~ProgressWindow() override;

    // Set by a start button before it shows the window; cleared when the window closes. The mode
    // sets the bottom button: price export mode offers "Stop export" during the run.
    void setRun(Mode mode, WindowRun* run);
    Mode mode() const { return m_mode; }
    // Set from the start of a run until the window closes: a later activation starts nothing.
    bool runMark() const { return m_runMark; }
    // True while a run executes (inside the activation).
    bool isRunning() const { return m_running; }

    // The session ends (a termination signal): a run stops as if "Stop export ?" were answered Yes,
    // keeping what it has done (the interrupted copy and its report); at its end nothing is
    // reported, this window closes and then its owner, which saves the settings as on any close.
    // Without a run, a shown window closes at once. True when a run is stopping, so the owner
    // closes after it.
    bool endSession();
    bool sessionEnding() const override { return m_sessionEnding; }

    // Where the error that ended a run goes; by default a plain error box.
    std::function<void(const std::exception&)> reportError;

    // Handlers.
    void runOnActivation();   // the common start, the run of the mode and the common end
    void keyTyped(QChar key); // Escape asks to stop
    void bottomButtonClicked();
    void resetOnClose();

    // RunWindow.
    void setLabel(RunLabel label, const QString& text) override;
    bool stopRequested() const override { return m_stopRequest; }
    void processPendingEvents() override;

    QFrame* panel = nullptr;
    QLabel* headerLabel = nullptr;     // header
    QLabel* totalLabel = nullptr;      // total
    QLabel* activeItemLabel = nullptr; // active item
    QLabel* countLabel = nullptr;      // count
    QLabel* progressLabel = nullptr;   // progress
    QLabel* statusLabel = nullptr;     // status
    QToolButton* bottomButton = nullptr;

protected:
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void askStop();
    void showBottomButton(const QString& caption, const QColor& color);
    void runMode(WindowRun& run);
    void report(const std::exception_ptr& failure);

    Mode m_mode = NoMode;
    WindowRun* m_run = nullptr;
    bool m_stopRequest = false;
    bool m_runMark = false;
    bool m_running = false;
    bool m_discardingRunInput = false; // input queued during the run, handled once it has ended
    bool m_activating = false;
    bool m_activationQueued = false;
    bool m_sessionEnding = false;
};
