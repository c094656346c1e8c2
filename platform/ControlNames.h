#pragma once

#include <QObject>

#include <initializer_list>
#include <utility>

// Gives each control its component name as objectName, so tests find it with findChild and screen
// readers by the name it was designed with, whatever its member is called.
void NameControls(std::initializer_list<std::pair<QObject*, const char*>> controls);
