#include "BusyState.h"

#include "ErrorReport.h"

#include <exception>

bool BusyState::closeNowOrWhenIdle()
{
    if (!isBusy())
        return true;
    m_closeWhenIdle = true;
    return false;
}

BusyState::Scope::Scope(BusyState& state, Work work) : m_state(state), m_outer(state.m_work)
{
    m_state.m_work = work;
}

BusyState::Scope::~Scope()
{
    m_state.m_work = m_outer;
    if (m_state.isBusy() || !m_state.m_closeWhenIdle)
        return;
    m_state.m_closeWhenIdle = false;
    // Also when the work ends by an error: nothing may leave a destructor.
    try {
        m_state.m_closeWindow();
    } catch (...) {
        ShowStandardError(std::current_exception());
    }
}
