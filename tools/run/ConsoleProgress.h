#pragma once

#include "platform/RunWindow.h"

#include <QElapsedTimer>
#include <QString>

#include <array>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <functional>

// The progress window of a run on a console: the labels become one progress line on standard
// error, the stop request comes from a termination signal. Results never go to this stream.
class ConsoleProgress : public RunWindow
{
public:
    enum class Style {
        Quiet, // nothing
        Bar,   // a terminal: one line redrawn in place with a bar, rows, rate and time left
        Lines, // a log: a plain line every 'interval', and one when an item is done
    };

    // 'stop' is read at every poll; a signal handler sets it.
    ConsoleProgress(std::FILE* stream, Style style, std::chrono::milliseconds interval,
                    const std::atomic<bool>& stop);
    ConsoleProgress(const ConsoleProgress&) = delete;
    ConsoleProgress& operator=(const ConsoleProgress&) = delete;

    void setLabel(RunLabel label, const QString& text) override;
    bool stopRequested() const override { return m_stop.load(std::memory_order_relaxed); }
    void processPendingEvents() override;

    // Ends the line of the last item; called once when the run has ended, whatever way.
    void finish();
    // Rows the progress label counts that are still waiting for their answer: the progress shows
    // rows settled, not rows started.
    void setRowsWaiting(std::function<qint64()> waiting) { m_waiting = std::move(waiting); }

    // The style for standard error: Bar on a terminal, Lines otherwise.
    static Style styleFor(std::FILE* stream);

private:
    // The value after " :: " in a label, or the whole text without one.
    QString value(RunLabel label) const;
    qint64 number(RunLabel label) const;
    qint64 rowsDone() const;
    void itemDone();
    void draw();
    void write(const QString& text);

    std::FILE* m_stream;
    Style m_style;
    std::chrono::milliseconds m_interval;
    const std::atomic<bool>& m_stop;
    std::array<QString, 5> m_labels;
    QString m_item;           // the active item being shown
    QElapsedTimer m_itemTime; // since the item became active
    QElapsedTimer m_drawn;    // since the last line was drawn
    bool m_lineOpen = false;  // a bar is on the terminal's current line
    qint64 m_drawnDone = -1;  // the rows done of the item's last line drawn; -1 before its first
    std::function<qint64()> m_waiting;
};
