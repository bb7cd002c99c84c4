// A port backend that answers open, claim and bound_driver as a test sets it
// up, and records what the run claimed. No port is reached.
#pragma once
#include <cstdint>
#include <string>

#include "hw/port.h"

namespace answering {
struct Answers {
    port::Access open{port::Refusal::None, 0, {}};
    port::Access claim{port::Refusal::None, 0, {}};
    std::string driver;  // empty: no driver bound
    std::string function;
    // What the run claimed.
    uint16_t claimed_first = 0;
    uint16_t claimed_count = 0;
    // Port accesses the run made, and how many of them were writes to
    // anything but the configuration address register.
    unsigned accesses = 0;
    unsigned register_writes = 0;
};
// Configuration space holds one 82559 at bus 0 device 3, I/O base 0xE000.
constexpr uint32_t kAdapterAddress = 0x80001800u;
Answers &answers();
port::Access access(port::Refusal why, int error, const char *detail);
}  // namespace answering
