/*
 * Keeps one process-wide debug log: a flag read without locking, and entries guarded by a mutex.
 * Appends check the flag twice, before and after taking the lock. Switching off saves the log
 * under the lock, so no entry is lost between the save and the clear.
 */
#include "harvest/DebugLog.h"

#include "platform/Dialogs.h"
#include "platform/Error.h"
#include "platform/TextFile.h"

#include <QDir>
#include <QStringList>

#include <atomic>
#include <mutex>

namespace {

struct DebugState
{
    std::mutex lock;
    std::atomic<bool> on{false};
    QStringList entries;
};

DebugState& state()
{
    // A function-local static is built on first use, safely even from several threads.
    static DebugState s;
    return s;
}

} // namespace

bool DebugModeOn()
{
    return state().on.load(std::memory_order_acquire);
}

void DebugLogAppend(const QString& entry)
{
    DebugState& s = state();
    // While debug mode is off, workers return here without touching the lock.
    if (!s.on.load(std::memory_order_acquire))
        return;
    std::lock_guard guard(s.lock);
    // Checked again under the lock: a switch-off between the first check and the lock would
    // otherwise let an entry into a log already saved and cleared.
    if (s.on.load(std::memory_order_relaxed))
        s.entries.append(entry);
}

void ToggleDebugMode(const QString& folder)
{
    DebugState& s = state();
    {
        std::unique_lock guard(s.lock);
        if (!s.on.load(std::memory_order_relaxed)) {
            s.entries.clear();
            s.on.store(true, std::memory_order_release);
            // Unlocked before the box is shown, so workers are not blocked while it waits for the
            // user.
            guard.unlock();
            UserDialogs().show(QStringLiteral("Enabled debugging mode !"));
            return;
        }
        QString error;
        const QString path = QDir(folder).filePath(QString::fromLatin1(kDebugLogFileName));
        if (!SaveTextFile(path, s.entries, TextFileEncoding::Ansi, &error))
            throw FileError(error); // entries and debug mode stay, so the next switch tries again
        s.entries.clear();
        s.on.store(false, std::memory_order_release);
    }
    // Outside the lock: workers may go on appending (and dropping) while the box is open.
    UserDialogs().show(QStringLiteral("Data was saved in Debugg.log !"));
}

void ResetDebugMode()
{
    // Unlike ToggleDebugMode, this shows no message and writes no file.
    DebugState& s = state();
    std::lock_guard guard(s.lock);
    s.on.store(false, std::memory_order_release);
    s.entries.clear();
}
