/*
 * Keeps the process-wide Dialogs pointer in an atomic, falling back to a private silent instance
 * that drops messages and answers No.
 */
#include "Dialogs.h"

#include <atomic>

namespace {
class SilentDialogs final : public Dialogs
{
public:
    void show(const QString&, Icon, const QString&) override {}
    bool confirm(const QString&, const QString&) override { return false; }
};

SilentDialogs g_silent;
std::atomic<Dialogs*> g_current{&g_silent};
} // namespace

Dialogs& UserDialogs()
{
    return *g_current.load(std::memory_order_acquire);
}

Dialogs* SetUserDialogs(Dialogs* instance)
{
    Dialogs* previous = g_current.exchange(instance ? instance : &g_silent, std::memory_order_acq_rel);
    // The silent default is reported as nullptr, so passing the result back to SetUserDialogs
    // restores the earlier state.
    return previous == &g_silent ? nullptr : previous;
}
