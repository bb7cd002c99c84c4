// The clock floor under Delay. A write to port 0x80 takes about 1 us on old
// PC chipsets, but far less on modern ones and in virtual machines; the
// EEPROM's write-completion wait counts polls, so without a floor its limit
// would shrink below a real part's write cycle (up to 10 ms).
#include <time.h>

#include "hw/port.h"

namespace {
uint64_t now_ns()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}
}  // namespace

namespace port {
uint64_t pace_begin() { return now_ns(); }

// Busy-waits: a sleep would be rounded up to the scheduler's slack, many
// times the 10 to 40 us a clock phase of the serial lines should last.
void pace_end(uint64_t began_token, uint32_t us)
{
    const uint64_t until = began_token + static_cast<uint64_t>(us) * 1000u;
    while (now_ns() < until) {}
}
}  // namespace port
