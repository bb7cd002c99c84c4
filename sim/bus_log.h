// The decoded bus view: each EEPROM's command log as text lines, one per
// command, e.g. "12.345 ms  adapter 0  WRITE 0x03 = 0x1234  busy 3.000 ms".
#pragma once
#include <string>
#include <vector>

#include "sim/eeprom93.h"

namespace sim {

struct BusLogPart {
    unsigned adapter;  // the adapter number the bench knows this part by
    const Eeprom93 *part;
};

// One entry, without the time and adapter columns ("WRITE 0x03 = 0x1234  busy 3.000 ms").
std::string describe(const EepromCommand &c, const Eeprom93 &part);
// Simulated time as "12.345 ms".
std::string format_ms(uint64_t t_ns);
// All parts' entries merged in time order, one line each, newline-terminated.
std::string format_bus_log(const std::vector<BusLogPart> &parts);

}  // namespace sim
