#pragma once

#include <QString>

#include <cstddef>
#include <functional>
#include <memory>

// Stack of a worker that runs one page fetch at a time (https included): such a job needs well under
// 64 KB. A hundred stacks this small fit the C library's cache of freed stacks (40 MB), so the next
// run reuses them instead of mapping fresh ones. Sanitizers need more.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr std::size_t kWorkerStackBytes = std::size_t(1) << 20;
#else
inline constexpr std::size_t kWorkerStackBytes = std::size_t(256) << 10;
#endif

// One thread of the program's own: started with a chosen stack size and name, joined by its owner.
// The only place that creates threads this way, so a port to another system changes one file.
//
// Contract:
// - The owner (the thread that constructs the object) is the only caller of join() and the
//   destructor. The body runs on the new thread and must not touch this object.
// - The body must not throw: an exception escaping it ends the program, as with std::thread.
// - Stopping is the body's business: the owner tells it to return (a flag under the body's own
//   mutex, say) and then joins. join() and the destructor wait as long as the body runs.
class WorkerThread
{
public:
    // Starts 'body' at once on a new thread with a stack of 'stackBytes' (raised to the system's
    // minimum when smaller) and the system thread name 'name' (cut to 15 bytes; shown by debuggers
    // and top). Throws std::system_error when the system cannot create the thread; nothing runs then.
    WorkerThread(std::function<void()> body, std::size_t stackBytes, const QString& name);
    // Joins.
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Waits until the body returned. Idempotent; never call it from the body.
    void join();
    // True until join() returned.
    bool joinable() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};
