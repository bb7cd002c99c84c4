#include "run/signals.h"

#include <poll.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <ctime>

#include "seeprom/seeprom.h"

namespace {

const int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
const int kJobStops[] = {SIGTSTP, SIGTTIN, SIGTTOU};

// A host that calls the console reads without running the tool (a fuzzer)
// keeps its own handlers.
bool handlersInstalled = false;

volatile sig_atomic_t stopCount = 0;

// Only the flag: the run itself decides when the part may be left. The
// first signal is the one the run answers; later ones only count, so that a
// wait on the ledger after the first stop still ends at the next.
void OnStopSignal(int sig)
{
    if (StopSignal == 0) StopSignal = sig;
    stopCount = stopCount + 1;
}

void StopSet(sigset_t *set)
{
    sigemptyset(set);
    for (int sig : kStopSignals) sigaddset(set, sig);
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

unsigned StopsSoFar() { return static_cast<unsigned>(stopCount); }

void ResetStopCount() { stopCount = 0; }

WaitResult WaitReady(int fd, short Events, int TimeoutMs, unsigned StopsSeen)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(TimeoutMs);
    sigset_t stops, before, during;
    StopSet(&stops);
    // With the stop signals blocked the count cannot change under the test;
    // ppoll lets them in only for the wait itself.
    sigprocmask(SIG_BLOCK, &stops, &before);
    during = before;
    for (int sig : kStopSignals) sigdelset(&during, sig);
    WaitResult result = kWaitStopped;
    while (StopsSoFar() <= StopsSeen) {
        timespec left = {};
        if (TimeoutMs >= 0) {
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now()).count();
            if (ns <= 0) {
                result = kWaitExpired;
                break;
            }
            left.tv_sec = static_cast<time_t>(ns / 1000000000);
            left.tv_nsec = static_cast<long>(ns % 1000000000);
        }
        pollfd p = {fd, Events, 0};
        const int n = ppoll(&p, 1, TimeoutMs >= 0 ? &left : nullptr, &during);
        // Nothing to wait on: the call after the wait finds out what is wrong.
        if (n > 0 || (n < 0 && errno != EINTR)) {
            result = kWaitReady;
            break;
        }
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
    return result;
}

int WaitInput(int fd) { return WaitReady(fd, POLLIN, -1, 0) == kWaitReady ? 1 : 0; }

void HoldJobStop() { MaskJobStops(SIG_BLOCK); }

void ReleaseJobStop() { MaskJobStops(SIG_UNBLOCK); }
