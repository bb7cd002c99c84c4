#include "run/signals.h"

#include <poll.h>
#include <signal.h>

#include <cerrno>

#include "seeprom/seeprom.h"

namespace {

const int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
const int kJobStops[] = {SIGTSTP, SIGTTIN, SIGTTOU};

// A host that calls the console reads without running the tool (a fuzzer)
// keeps its own handlers.
bool handlersInstalled = false;

// Only the flag: the run itself decides when the part may be left. The
// first signal is the one the run answers; later ones change nothing.
void OnStopSignal(int sig)
{
    if (StopSignal == 0) StopSignal = sig;
}

void Install(int flags)
{
    struct sigaction sa = {};
    sa.sa_handler = OnStopSignal;
    sa.sa_flags = flags;
    // A second signal while the first is being recorded changes nothing.
    sigemptyset(&sa.sa_mask);
    for (int sig : kStopSignals) sigaddset(&sa.sa_mask, sig);
    for (int sig : kStopSignals) sigaction(sig, &sa, nullptr);
}

void MaskJobStops(int how)
{
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kJobStops) sigaddset(&set, sig);
    sigprocmask(how, &set, nullptr);
}

}  // namespace

void CatchStopSignals()
{
    Install(SA_RESTART);
    handlersInstalled = true;
}

void ConsoleReadInterruptible(bool on)
{
    if (handlersInstalled) Install(on ? 0 : SA_RESTART);
}

int WaitInput(int fd)
{
    sigset_t stops, before;
    sigemptyset(&stops);
    for (int sig : kStopSignals) sigaddset(&stops, sig);
    // With the stop signals blocked the flag cannot change under the test;
    // ppoll unblocks them only for the wait itself.
    sigprocmask(SIG_BLOCK, &stops, &before);
    int ready = 0;
    while (StopSignal == 0) {
        pollfd p = {fd, POLLIN, 0};
        int n = ppoll(&p, 1, nullptr, &before);
        if (n > 0) {
            ready = 1;
            break;
        }
        if (n < 0 && errno != EINTR) {
            // Nothing to wait on: let the read find out what is wrong.
            ready = 1;
            break;
        }
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
    return ready;
}

void HoldJobStop() { MaskJobStops(SIG_BLOCK); }

void ReleaseJobStop() { MaskJobStops(SIG_UNBLOCK); }
