#pragma once

#include <QList>

// Toggle all, the one rule of every check list's tick-all button: every item set to the opposite of
// the reference item, which is 'selected' or item 0 when nothing (or nothing valid) is selected. An
// empty list stays empty.
QList<bool> ToggleAllTicks(const QList<bool>& ticks, int selected);
