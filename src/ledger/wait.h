// Every wait of the ledger on a database: bounded by a deadline the program
// keeps, and cut short when the operator stops the program. The program that
// catches stop signals says how to wait (SetWaiter); without one, a wait is a
// plain poll that only the deadline ends.
#pragma once
#include <functional>

#include "ledger/result.h"

namespace ledger {

enum class WaitEnd { Ready, Expired, Stopped };

// Waits up to timeout_ms for events (poll's POLLIN, POLLOUT) on fd; fd -1
// waits for nothing, as a pause that a stop can end.
using Waiter = std::function<WaitEnd(int fd, short events, int timeout_ms)>;

// The waiter of every later wait; nullptr puts back the plain poll.
void SetWaiter(Waiter waiter);
WaitEnd WaitFor(int fd, short events, int timeout_ms);

// The error of a statement whose wait a stop signal ended: the run reports
// it as an interruption, not as a failure of the ledger.
Error StoppedError();
bool IsStopped(const Error &error);

}  // namespace ledger
