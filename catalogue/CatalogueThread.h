#pragma once

#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <memory>

class WorkerThread;

// The thread one Qt SQL connection lives on. Qt ties a connection to the thread that created it, and
// a server that stops answering must hold up this thread, not the window's.
//
// Contract:
// - One owner thread (the window thread) calls run(), finish(), hasEnded() and the destructor.
// - run() hands a job to the connection thread and waits for it. While it waits it calls the
//   owner's keepWaiting() about every 30 ms (never when the job ends sooner), and runs on the
//   owner's thread, in order, what the job posts. keepWaiting() returning false gives the wait up:
//   the job still runs to its end on its thread, its result and later posts are dropped.
// - run() may be called again from inside keepWaiting() (events handled meanwhile): the new job
//   queues behind the one in progress.
// - A job captures by value what it uses: after a given-up wait it outlives the caller's stack. What
//   it posts runs only during its own wait, so a post may refer to the caller's objects.
// - What a job throws, run() throws again on the owner's thread.
// - finish(): the thread runs the jobs already handed over, closes the connection and ends; nothing
//   is taken after it. The destructor calls finish() and waits for the thread's end.
class CatalogueThread
{
public:
    using Post = std::function<void(std::function<void()> onOwnerThread)>;
    using Job = std::function<void(QSqlDatabase& connection, const Post& post)>;

    // Starts the thread, which creates a connection of the Qt SQL driver 'driver' (not opened).
    // Throws std::system_error when the system cannot create the thread.
    explicit CatalogueThread(const QString& driver);
    ~CatalogueThread();
    CatalogueThread(const CatalogueThread&) = delete;
    CatalogueThread& operator=(const CatalogueThread&) = delete;

    // True when the job ran to its end; false when keepWaiting() gave the wait up first.
    bool run(Job job, const std::function<bool()>& keepWaiting);
    void finish();
    // True once the thread has closed its connection and is ending: destroying it then waits no more.
    bool hasEnded() const;

private:
    struct Shared;
    static void threadBody(const std::shared_ptr<Shared>& shared, const QString& driver);

    std::shared_ptr<Shared> m_shared;
    std::unique_ptr<WorkerThread> m_thread;
};
