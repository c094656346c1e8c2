#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The swap script of the program update: it runs once this program has ended, keeps the running
// version as the old one, puts the downloaded one in its place and starts it.

// File names inside a folder; the program keeps its fixed name whatever the running executable is called.
struct UpdateFileNames
{
    QString program;    // "Corvinel"
    QString newProgram; // the download
    QString oldProgram; // the previous version, an earlier one replaced
    QString script;
};
UpdateFileNames WindowsUpdateFileNames(); // "Corvinel.exe", ... "UpdProgrCorvinel.bat"
UpdateFileNames PosixUpdateFileNames();   // "Corvinel", ... "UpdProgrCorvinel.sh"
UpdateFileNames ThisPlatformUpdateFileNames();

// The Windows batch file: 28 lines with fixed names, run in the program's folder. Its pause is five
// echo requests to the local host.
QStringList UpdateBatchLines();
// The file's bytes: Windows-1252 (the lines are ASCII), CR LF after every line.
QByteArray UpdateBatchBytes();

// Where the POSIX script finds its files. All paths absolute.
struct UpdateScriptPaths
{
    QString folder;     // the script runs here and starts the program here
    QString newProgram; // the checked download
    QString program;    // the executable to replace
    QString oldProgram; // where the replaced executable is kept
};

// The POSIX script: the same steps in the same order as the batch file. It pauses 'pauseSeconds',
// then, when 'waitForPid' is not 0, until that process has ended. A missing download is reported
// and leaves the program alone; a program that cannot be renamed stops the script, and a
// download that cannot be moved in puts the program back. LF line ends.
QByteArray UpdateShellScript(const UpdateScriptPaths& paths, int pauseSeconds, qint64 waitForPid);

// Starts the script in 'folder' as a process of its own session, so it outlives this program.
// False when it could not be started.
bool StartUpdateScriptDetached(const QString& scriptPath, const QString& folder);
