#pragma once

#include <QObject>

#include <initializer_list>
#include <utility>

// Gives each control its component name as objectName, so tests find it with findChild and the
// names stay the ones the handlers use.
void NameControls(std::initializer_list<std::pair<QObject*, const char*>> controls);
