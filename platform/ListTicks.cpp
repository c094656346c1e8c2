#include "platform/ListTicks.h"

QList<bool> ToggleAllTicks(const QList<bool>& ticks, int selected)
{
    if (ticks.isEmpty())
        return ticks;
    // An index such as -1, or 7 in a list of three, falls back to item 0.
    const int reference = selected >= 0 && selected < ticks.size() ? selected : 0;
    // Example: [true, false, true] with selected 1 becomes [true, true, true].
    return QList<bool>(ticks.size(), !ticks[reference]);
}
