// A controller whose EEPROM answers from a script rather than from a model of
// the part: DO follows a list of levels read by read, and an EECD controller
// grants only a given number of requests. For the waits and failures whose
// exact counts the simulated part cannot be made to show.
#pragma once
#include <cstdint>
#include <vector>

namespace scripted {

constexpr uint16_t kBytePort = 0xC00E;  // the byte-wide control register
constexpr uint16_t kIoAddr = 0xD000;    // IOADDR; IODATA is at kIoAddr + 4

struct Script {
    std::vector<bool> do_levels{true};  // DO on successive control-register reads; the last one stays
    int grants = -1;                    // EECD requests that get a grant (-1: every one)
};

// Starts the script from its first level and counts from 0.
void Reset(const Script &script);
// Control-register reads since Reset (byte register, or EECD through IODATA).
int ControlReads();

}  // namespace scripted
