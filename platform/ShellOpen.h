#pragma once

#include <QString>

#include <functional>
#include <optional>

// Stand-in for the shell's "open" verb: a file, a web address or a mailto: link goes to the
// desktop's handler. Most callers ignore the result.
using ShellOpenHandler = std::function<bool(const QString& target)>;

// False when no handler took the target (none installed, or no program for it).
bool ShellOpen(const QString& target);
// Production installs the desktop handler; tests install a recorder. Returns the previous one.
ShellOpenHandler SetShellOpenHandler(ShellOpenHandler handler);

// Whether the desktop names a program for this local file's type (xdg-mime's default), as the
// desktop's "open" will look it up; nullopt when it cannot be asked. The desktop's "open" itself
// only says that it started, not whether anything took the file.
std::optional<bool> DesktopHasProgramFor(const QString& path);
