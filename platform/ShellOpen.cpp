/*
 * Keeps one process-wide open handler behind a mutex, and asks xdg-mime for the default program of
 * a file's type as judged by its name.
 */
#include "ShellOpen.h"

#include <QMimeDatabase>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QStandardPaths>

namespace {
QMutex g_mutex;
ShellOpenHandler g_handler;
} // namespace

bool ShellOpen(const QString& target)
{
    ShellOpenHandler handler;
    {
        QMutexLocker lock(&g_mutex);
        // Copied under the lock and called outside it, so a handler may itself call
        // SetShellOpenHandler without blocking on the mutex.
        handler = g_handler;
    }
    return handler && handler(target);
}

ShellOpenHandler SetShellOpenHandler(ShellOpenHandler handler)
{
    QMutexLocker lock(&g_mutex);
    // After the swap, 'handler' holds the previous one, which is returned.
    std::swap(g_handler, handler);
    return handler;
}

std::optional<bool> DesktopHasProgramFor(const QString& path)
{
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (xdgMime.isEmpty())
        return std::nullopt;
    // By name only: reading the file to learn its type would open it behind its owner (see FileDialogs.h).
    const QString type = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension).name();
    QProcess query;
    query.start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"), type});
    // After 10 seconds, or after a crash, the process is killed and reaped so none is left behind.
    if (!query.waitForFinished(10000) || query.exitStatus() != QProcess::NormalExit) {
        query.kill();
        query.waitForFinished();
        return std::nullopt;
    }
    // Empty output means the desktop names no program for that type.
    return !query.readAllStandardOutput().trimmed().isEmpty();
}
