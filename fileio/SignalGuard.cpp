/*
 * Holds off terminating signals for the whole process, with a reference count. The first guard
 * saves each catchable, non-ignored signal's action and installs a handler that only notes the
 * signal. The last guard restores the saved actions and re-sends each noted signal. A mutex
 * serializes the count and the tables.
 */
#include "SignalGuard.h"

#include <csignal>
#include <mutex>
#include <vector>

#include <unistd.h>

namespace platform {

namespace {

std::mutex g_mutex;
int g_guards = 0;
struct sigaction g_saved[NSIG];
bool g_held[NSIG];
volatile std::sig_atomic_t g_pending[NSIG];

void note(int signal)
{
    // Setting a flag is all the handler does, which keeps it async-signal-safe.
    g_pending[signal] = 1;
}

// The signals whose default action ends the process, and that can be caught.
std::vector<int> terminatingSignals()
{
    std::vector<int> signals{SIGHUP,  SIGINT,  SIGQUIT, SIGTERM,   SIGPIPE, SIGALRM, SIGUSR1,
                             SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGSYS};
#ifdef SIGPWR
    signals.push_back(SIGPWR);
#endif
#ifdef SIGSTKFLT
    signals.push_back(SIGSTKFLT);
#endif
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s)
        signals.push_back(s);
    return signals;
}

} // namespace

HoldTerminatingSignals::HoldTerminatingSignals()
{
    std::lock_guard lock(g_mutex);
    // Only the first guard installs handlers; nested or concurrent guards just add to the count.
    if (g_guards++ > 0)
        return;
    const std::vector<int> signals = terminatingSignals();
    struct sigaction hold = {};
    hold.sa_handler = note;
    // Each held signal is blocked while the handler runs. SA_RESTART restarts interrupted system
    // calls instead of failing them with EINTR.
    hold.sa_flags = SA_RESTART;
    sigemptyset(&hold.sa_mask);
    for (int s : signals)
        sigaddset(&hold.sa_mask, s);
    for (int s : signals) {
        g_held[s] = false;
        // Ignored signals keep g_held false, so the destructor neither restores nor re-sends them.
        if (::sigaction(s, nullptr, &g_saved[s]) != 0 || g_saved[s].sa_handler == SIG_IGN)
            continue;
        // The flag is cleared before installing, so a note left over from an earlier guard is not
        // sent again.
        g_pending[s] = 0;
        g_held[s] = ::sigaction(s, &hold, nullptr) == 0;
    }
}

HoldTerminatingSignals::~HoldTerminatingSignals()
{
    std::lock_guard lock(g_mutex);
    // Only the last guard to go restores the actions.
    if (--g_guards > 0)
        return;
    const std::vector<int> signals = terminatingSignals();
    for (int s : signals)
        if (g_held[s])
            ::sigaction(s, &g_saved[s], nullptr);
    // To the process, not this thread: a thread that blocks the signal would keep it pending.
    for (int s : signals)
        if (g_held[s] && g_pending[s]) {
            g_pending[s] = 0;
            ::kill(::getpid(), s);
        }
}

} // namespace platform
