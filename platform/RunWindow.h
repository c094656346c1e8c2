#pragma once

#include "platform/Error.h"

#include <QString>

// The progress window as a long run sees it (the parts table export, the workbook price export).
// Window thread only. The run sets labels and polls the stop request between units of work, and
// lets the window process its events now and then: that is how the user's Escape reaches it.

// The five caption labels, top to bottom as the window shows them.
enum class RunLabel { Total, ActiveItem, Count, Progress, Status };

class RunWindow
{
public:
    virtual ~RunWindow() = default;

    // Sets a label's text; it is painted the next time the window processes its events.
    virtual void setLabel(RunLabel label, const QString& text) = 0;
    // True after the user answered Yes to the stop question, until a later No or the next run.
    virtual bool stopRequested() const = 0;
    // Repaints and handles pending input (Escape, the bottom button); may show the stop question.
    virtual void processPendingEvents() = 0;
    // True when the stop came from the session ending (a signal): nobody is there to answer a message.
    virtual bool sessionEnding() const { return false; }
};

// One run of the progress window, which calls its three steps in order on the window thread:
// start, before the window shows anything of the run; run; and finish, once the run has ended
// whatever way (its bottom button then reads "Close panel").
class WindowRun
{
public:
    virtual ~WindowRun() = default;

    // False ends the window without a run (start has told the user why). What it throws ends the
    // run before its work and is reported like the run's own failure.
    virtual bool start() { return true; }
    // The work; StopExportData after the user's stop, any other error for a failure.
    virtual void run(RunWindow& window) = 0;
    // Clean-up that must follow every run that started, a failed one included; what it throws is
    // reported when the run itself did not fail.
    virtual void finish() {}
};

// How a run ends when the user stopped it; the standard error report shows "StopExportData.".
class StopExportData : public AppError
{
public:
    StopExportData() : AppError(QStringLiteral("StopExportData")) {}
};
