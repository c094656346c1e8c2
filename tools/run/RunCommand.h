#pragma once

#include <QStringList>
#include <QTextStream>

// corvinel-run: the window's three jobs from the command line, on the same run classes.
//   corvinel-run tables|prices|compare [OPTIONS] ...   corvinel-run --version | --help
// 'arguments' without the program's name. Returns the exit status (RunStatus in RunSupport.h).
// Reads the settings file and Sites.json; never writes them or the list caches.
int RunCorvinel(const QStringList& arguments, QTextStream& out, QTextStream& err);
