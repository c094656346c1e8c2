#include "tools/run/StopSignals.h"

#include <csignal>

namespace {

std::atomic<bool> g_stop{false};
std::atomic<int> g_signal{0};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "set from a signal handler");

struct sigaction g_previous[2] = {};
constexpr int kSignals[2] = {SIGINT, SIGTERM};

void onStopSignal(int signal)
{
    g_signal.store(signal, std::memory_order_relaxed);
    g_stop.store(true, std::memory_order_relaxed);
}

} // namespace

StopSignals::StopSignals()
{
    g_stop.store(false);
    g_signal.store(0);
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < 2; ++i)
        sigaction(kSignals[i], &action, &g_previous[i]);
}

StopSignals::~StopSignals()
{
    for (int i = 0; i < 2; ++i)
        sigaction(kSignals[i], &g_previous[i], nullptr);
}

const std::atomic<bool>& StopSignals::stopFlag() const
{
    return g_stop;
}

int StopSignals::signal() const
{
    return g_signal.load(std::memory_order_relaxed);
}
