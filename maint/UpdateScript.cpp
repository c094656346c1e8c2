/*
 * Builds the update swap scripts and starts them. The Windows batch file is a fixed list of lines
 * encoded as ANSI. The POSIX script is assembled from absolute paths, with every path
 * shell-quoted. The caller writes the script and starts it detached. The script then waits (a
 * pause, and on POSIX optionally the old process's end) before renaming anything, so the running
 * executable is no longer in use when it is replaced.
 */
#include "maint/UpdateScript.h"

#include "platform/TextFile.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>

UpdateFileNames WindowsUpdateFileNames()
{
    // The order follows the struct: program, newProgram, oldProgram, script.
    return {QStringLiteral("Corvinel.exe"), QStringLiteral("new_Corvinel.exe"),
            QStringLiteral("old_Corvinel.exe"), QStringLiteral("UpdProgrCorvinel.bat")};
}

UpdateFileNames PosixUpdateFileNames()
{
    return {QStringLiteral("Corvinel"), QStringLiteral("new_Corvinel"), QStringLiteral("old_Corvinel"),
            QStringLiteral("UpdProgrCorvinel.sh")};
}

UpdateFileNames ThisPlatformUpdateFileNames()
{
#ifdef Q_OS_WIN
    return WindowsUpdateFileNames();
#else
    return PosixUpdateFileNames();
#endif
}

QStringList UpdateBatchLines()
{
    // "REM " followed by 45 '=' characters: a visual divider that does nothing.
    const QString rule = QStringLiteral("REM ") + QString(45, QLatin1Char('='));
    const QString dots = QStringLiteral("ECHO ") + QString(36, QLatin1Char('.'));
    // Flow: after the pause, a missing new_Corvinel.exe jumps to FINDFILENEWNO, reports it and
    // waits for a key. Otherwise the current exe becomes old_Corvinel.exe (an earlier one is
    // deleted first), the new one takes its name, and it is started.
    return {
        QStringLiteral("@ECHO OFF"),
        QStringLiteral("CLS"),
        rule,
        QStringLiteral("ECHO PAUSE 5 sec."),
        QStringLiteral("ping -n 5 127.0.0.1 > NUL"),
        rule,
        dots,
        QStringLiteral("IF NOT EXIST new_Corvinel.exe GOTO FINDFILENEWNO"),
        rule,
        QStringLiteral("IF NOT EXIST Corvinel.exe GOTO NEXT_1"),
        QStringLiteral("ECHO RENAME_OLD_FILE Corvinel.exe TO old_Corvinel.exe"),
        QStringLiteral("IF EXIST old_Corvinel.exe DEL old_Corvinel.exe"),
        QStringLiteral("RENAME Corvinel.exe old_Corvinel.exe"),
        dots,
        QStringLiteral(":NEXT_1"),
        QStringLiteral("ECHO RENAME_NEW_FILE new_Corvinel.exe TO Corvinel.exe"),
        QStringLiteral("RENAME new_Corvinel.exe Corvinel.exe"),
        dots,
        QStringLiteral("ECHO RUN_PROGRAM Corvinel.exe"),
        QStringLiteral("START Corvinel.exe"),
        QStringLiteral("EXIT"),
        rule,
        QStringLiteral(":FINDFILENEWNO"),
        QStringLiteral("ECHO FILE_NOT_FOUND new_Corvinel.exe"),
        QStringLiteral("GOTO EXITT"),
        rule,
        QStringLiteral(":EXITT"),
        QStringLiteral("PAUSE"),
    };
}

QByteArray UpdateBatchBytes()
{
    return EncodeTextLines(UpdateBatchLines(), TextFileEncoding::Ansi);
}

namespace {

// One shell word whatever the text holds: single quotes, each ' written as '\''.
QByteArray quoted(const QString& text)
{
    // encodeName gives the path in the local file-name encoding, which is what the shell compares
    // against.
    QByteArray bytes = QFile::encodeName(text);
    // Inside single quotes only the quote needs care. Example: it's becomes 'it'\''s'.
    bytes.replace('\'', "'\\''");
    return '\'' + bytes + '\'';
}

QByteArray echo(const QString& text)
{
    return "echo " + quoted(text) + "\n";
}

} // namespace

QByteArray UpdateShellScript(const UpdateScriptPaths& paths, int pauseSeconds, qint64 waitForPid)
{
    const QByteArray folder = quoted(paths.folder);
    const QByteArray newProgram = quoted(paths.newProgram);
    const QByteArray program = quoted(paths.program);
    const QByteArray oldProgram = quoted(paths.oldProgram);
    // The bare file names only appear in the echoed progress messages.
    const QString newName = QFileInfo(paths.newProgram).fileName();
    const QString name = QFileInfo(paths.program).fileName();
    const QString oldName = QFileInfo(paths.oldProgram).fileName();
    const QByteArray dots = echo(QString(36, QLatin1Char('.')));
    // A negative pause becomes 0, e.g. -3 gives "sleep 0".
    const int pause = std::max(0, pauseSeconds);

    // If the cd fails the script stops, so the program is never started in another folder.
    QByteArray s = "#!/bin/sh\n"
                   "# Swaps in the downloaded program once the running one has ended, then starts it.\n"
                   "cd " +
                   folder + " || exit 1\n";
    s += echo(QStringLiteral("PAUSE %1 sec.").arg(pause));
    s += "sleep " + QByteArray::number(pause) + "\n";
    // kill -0 only tests whether the process exists, polling once a second. A pid of 0 or less
    // adds no wait at all.
    if (waitForPid > 0)
        s += "while kill -0 " + QByteArray::number(waitForPid) + " 2>/dev/null; do sleep 1; done\n";
    s += dots;
    s += "if [ ! -f " + newProgram + " ]; then\n";
    s += "    " + echo(QStringLiteral("FILE_NOT_FOUND ") + newName);
    s += "    exit 1\n";
    s += "fi\n";
    // 'kept' records whether the old program was moved away, so the rollback restores only what
    // was actually moved.
    s += "kept=0\n";
    s += "if [ -e " + program + " ]; then\n";
    s += "    " + echo(QStringLiteral("RENAME_OLD_FILE ") + name + QStringLiteral(" TO ") + oldName);
    // The previous old copy is removed first so the mv lands on a free name.
    s += "    rm -f " + oldProgram + "\n";
    s += "    mv -f " + program + " " + oldProgram + " || exit 1\n";
    s += "    kept=1\n";
    s += "    " + dots;
    s += "fi\n";
    s += echo(QStringLiteral("RENAME_NEW_FILE ") + newName + QStringLiteral(" TO ") + name);
    s += "if ! mv -f " + newProgram + " " + program + "; then\n";
    // If moving the download in fails, the old program goes back to its own name before the script
    // exits.
    s += "    [ \"$kept\" = 1 ] && mv -f " + oldProgram + " " + program + "\n";
    s += "    exit 1\n";
    s += "fi\n";
    // The download may lack the execute bit.
    s += "chmod +x " + program + "\n";
    s += dots;
    s += echo(QStringLiteral("RUN_PROGRAM ") + name);
    // exec replaces the shell, so the script process becomes the new program.
    s += "exec " + program + "\n";
    return s;
}

bool StartUpdateScriptDetached(const QString& scriptPath, const QString& folder)
{
    // A detached process gets a session of its own and is not ended with this program.
#ifdef Q_OS_WIN
    return QProcess::startDetached(QStringLiteral("cmd.exe"), {QStringLiteral("/c"), scriptPath}, folder);
#else
    // The working folder is passed to the process as well, so the batch file's relative names
    // resolve there.
    return QProcess::startDetached(QStringLiteral("/bin/sh"), {scriptPath}, folder);
#endif
}
