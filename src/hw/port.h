// The backend under the port operations, chosen at link time: the Linux
// backend for macstamp, the simulated machine for macstamp-sim and the tests.
#pragma once
#include <cstdint>

namespace port {
uint8_t in8(uint16_t port);
void out8(uint16_t port, uint8_t value);
uint32_t in32(uint16_t port);
void out32(uint16_t port, uint32_t value);
// Called at the end of every Delay: the backend makes sure that at least `us`
// microseconds have passed since the Delay began (began_token from pace_begin).
uint64_t pace_begin();
void pace_end(uint64_t began_token, uint32_t us);

// Why the machine cannot be reached. The backend finds out before the first
// access of a run and says so; the run words the message and ends.
enum class Refusal : uint8_t {
    None,
    NotPermitted,      // the kernel refused this process the ports (error)
    Lockdown,          // kernel lockdown is active (detail: its level)
    LockdownLikely,    // ports refused to root with CAP_SYS_RAWIO, lockdown level unreadable (error)
    NoPortSupport,     // a kernel without I/O ports, and no sysfs way round (detail: what is missing)
    NoRegisterAccess,  // ports refused, and the adapter's sysfs resource unusable (detail: function; error)
};

struct Access {
    Refusal refusal;
    int error;        // errno behind the refusal, 0 where there is none
    char detail[48];  // zero-terminated; empty where there is none
};

// Asked once before the scan: configuration space and port 0x80.
Access open();
// Asked once an adapter is current: `count` ports of its registers from `first`.
Access claim(uint16_t first, uint16_t count);
// The kernel driver bound to the PCI function of the claimed registers: 1 and
// its name and the function's address, or 0 when none is bound or known.
uint8_t bound_driver(char *driver, unsigned driver_cap, char *function, unsigned function_cap);
}  // namespace port
