#pragma once

#include <functional>
#include <utility>

// The work of the main window that lets events through while it runs. A close asked meanwhile
// waits for the work's end: the work holds the connections, and the shutdown saves its result.
class BusyState
{
public:
    enum class Work { None, StartingUp, Comparing, Maintaining };

    // 'closeWindow' closes the window once the work asked for it has ended.
    explicit BusyState(std::function<void()> closeWindow) : m_closeWindow(std::move(closeWindow)) {}

    Work work() const { return m_work; }
    bool isBusy() const { return m_work != Work::None; }

    // A close of the window: true when it may close now, false when it closes at the work's end.
    bool closeNowOrWhenIdle();
    // True while a close waits for the work's end.
    bool closeRequested() const { return m_closeWhenIdle; }

    // Marks the work while it runs. Work started inside other work (events handled meanwhile) puts
    // the outer work back at its end; the window is idle only when the outermost one ends.
    class [[nodiscard]] Scope
    {
    public:
        Scope(BusyState& state, Work work);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        BusyState& m_state;
        Work m_outer;
    };

private:
    std::function<void()> m_closeWindow;
    Work m_work = Work::None;
    bool m_closeWhenIdle = false;
};
