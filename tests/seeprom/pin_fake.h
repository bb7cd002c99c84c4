// A stand-in for a byte-register controller and its part, at pin level, for
// the tests that need a part to answer in ways the simulated EEPROM does not:
// a dummy zero after any number of address clocks, or one chosen WRITE that
// never shows busy. It records the DI bits clocked in each CS-high period.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace pinfake {

constexpr uint16_t kPort = 0xC00E;

struct Config {
    int dummy_zero_at = 0;  // DO reads low from this clock after the opcode on (0: never)
    int fail_write = -1;    // index of the WRITE that never shows busy (-1: none)
};

void Reset(const Config &config);
// DI at each SK rise, one string per CS-high period that had clocks.
const std::vector<std::string> &Frames();
// Values written to the register, in order.
const std::vector<uint8_t> &Writes();

}  // namespace pinfake
