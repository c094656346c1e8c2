#include "platform/WorkerThread.h"

#include <algorithm>
#include <climits>
#include <exception>
#include <system_error>

#include <pthread.h>

struct WorkerThread::State
{
    std::function<void()> body;
    QByteArray name;
    pthread_t thread{};
    bool joinable = false;

    static void* threadMain(void* state)
    {
        auto* s = static_cast<State*>(state);
        // Named by the thread itself, so the body never runs under the creator's name.
        pthread_setname_np(pthread_self(), s->name.constData());
        try {
            s->body();
        } catch (...) {
            std::terminate(); // as std::thread does: a worker has nobody to report to
        }
        return nullptr;
    }
};

WorkerThread::WorkerThread(std::function<void()> body, std::size_t stackBytes, const QString& name)
    : m_state(std::make_unique<State>())
{
    m_state->body = std::move(body);
    // The system takes at most 15 bytes; a longer name would make the call fail.
    m_state->name = name.toUtf8().left(15);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, std::max<std::size_t>(stackBytes, PTHREAD_STACK_MIN));
    const int error = pthread_create(&m_state->thread, &attributes, &State::threadMain, m_state.get());
    pthread_attr_destroy(&attributes);
    if (error != 0)
        throw std::system_error(error, std::generic_category(), "Cannot create a thread");
    m_state->joinable = true;
}

WorkerThread::~WorkerThread()
{
    join();
}

void WorkerThread::join()
{
    if (!m_state->joinable)
        return;
    pthread_join(m_state->thread, nullptr);
    m_state->joinable = false;
}

bool WorkerThread::joinable() const
{
    return m_state->joinable;
}
