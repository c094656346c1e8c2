/*
 * Measures time since construction or the last true answer with a running timer.
 */
#include "platform/EventPacer.h"

EventPacer::EventPacer(std::chrono::milliseconds interval) : m_intervalMs(interval.count())
{
    m_timer.start();
}

bool EventPacer::due()
{
    // An interval of zero or less makes every call due.
    if (m_intervalMs <= 0)
        return true;
    if (m_timer.elapsed() < m_intervalMs)
        return false;
    m_timer.restart();
    return true;
}
