/*
 * Blocks five stop signals in the signal mask from constructor to destructor.
 */
#include "sim/held_signals.h"

#include <initializer_list>

namespace sim {

HeldSignals::HeldSignals()
{
    sigset_t hold;
    sigemptyset(&hold);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP}) sigaddset(&hold, s);
    sigprocmask(SIG_BLOCK, &hold, &before_);
}

// Restoring the saved mask, not unblocking, keeps an outer hold in force.
HeldSignals::~HeldSignals() { sigprocmask(SIG_SETMASK, &before_, nullptr); }

}  // namespace sim
