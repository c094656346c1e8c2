#pragma once

#include <atomic>

// SIGINT and SIGTERM ask the run to stop, as Escape does in the window; the handlers are
// reset by the first signal, so a second one ends the program at once.
class StopSignals
{
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    const std::atomic<bool>& stopFlag() const;
    // The signal that asked for the stop; 0 while none has.
    int signal() const;
};
