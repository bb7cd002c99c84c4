/*
 * Waits go through one process-wide waiter once SetWaiter has installed it, and otherwise through
 * a poll loop with a deadline; a stopped wait is passed on as an error known by its state string.
 */
#include "ledger/wait.h"

#include <poll.h>

#include <cerrno>
#include <chrono>

namespace ledger {

namespace {

const char kStoppedState[] = "stopped";

WaitEnd PlainPoll(int fd, short events, int timeout_ms)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        // Worked out anew each round, so a poll broken off by a signal goes on with the time that
        // remains, not the full timeout.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return WaitEnd::Expired;
        pollfd p = {fd, events, 0};
        const int n = poll(&p, 1, static_cast<int>(left));
        if (n > 0) return WaitEnd::Ready;
        // A descriptor that cannot be polled is for the call after the wait
        // to report.
        if (n < 0 && errno != EINTR) return WaitEnd::Ready;
    }
}

Waiter &Current()
{
    static Waiter waiter;
    return waiter;
}

}  // namespace

void SetWaiter(Waiter waiter) { Current() = std::move(waiter); }

WaitEnd WaitFor(int fd, short events, int timeout_ms)
{
    // An installed waiter never sees a negative timeout, which poll itself would take as endless.
    if (timeout_ms < 0) timeout_ms = 0;
    const Waiter &waiter = Current();
    return waiter ? waiter(fd, events, timeout_ms) : PlainPoll(fd, events, timeout_ms);
}

Error StoppedError() { return Error{"interrupted while waiting for the database", kStoppedState}; }

bool IsStopped(const Error &error) { return error.state == kStoppedState; }

}  // namespace ledger
