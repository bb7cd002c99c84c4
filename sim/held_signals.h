// The signals an operator or a supervisor sends to end or stop a job, held
// while the simulated bench writes what a run leaves behind (the machine
// file, the bus log, the trace): a second Ctrl-C must not cut a save short.
// What arrives meanwhile takes effect when the hold ends.
#pragma once
#include <signal.h>

namespace sim {

class HeldSignals {
public:
    HeldSignals();
    HeldSignals(const HeldSignals &) = delete;
    HeldSignals &operator=(const HeldSignals &) = delete;
    ~HeldSignals();

private:
    sigset_t before_;
};

}  // namespace sim
