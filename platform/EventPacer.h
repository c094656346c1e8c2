#pragma once

#include <QElapsedTimer>

#include <chrono>

// Paces the window's event processing in a run of many small units (a row, a statement): a repaint
// and an event pass per unit would cost more than the unit itself. Processing about every 30 ms keeps
// the window painted and answers Escape within a tenth of a second.
class EventPacer
{
public:
    static constexpr std::chrono::milliseconds kDefaultInterval{30};

    // An interval of 0 makes every call due (tests use it to stop at an exact row).
    explicit EventPacer(std::chrono::milliseconds interval = kDefaultInterval);

    // True when the interval has passed since the pacer started or last said true.
    bool due();

private:
    QElapsedTimer m_timer;
    qint64 m_intervalMs;
};
