// A 93C46 (64 x 16) / 93C66 (256 x 16) Microwire serial EEPROM, modelled as an
// edge-driven state machine over its pins: CS, SK and DI in, DO out.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

struct EepromFaults {
    bool absent = false;      // no part fitted: DO always reads 1
    bool never_busy = false;  // a write completes at once and busy is never shown
    bool stuck_busy = false;  // the write cycle never ends
};

// One command as the part decoded it from its pins.
struct EepromCommand {
    enum class Kind { Read, Write, Ewen, Ewds, Erase, Eral, Wral, Refused, Malformed };
    Kind kind;
    uint64_t t_ns;       // simulated time at which the command was decoded
    uint16_t address;    // word address, where the command has one
    uint16_t data;       // word written, or the word shifted out by a READ
    std::string detail;  // for Refused / Malformed: what was wrong
};

class Eeprom93 {
public:
    explicit Eeprom93(unsigned words = 64, uint32_t write_cycle_us = 3000);

    // The controller's outputs at simulated time now_ns; edges are found by
    // comparing with the previous call.
    void drive(bool cs, bool sk, bool di, uint64_t now_ns);
    bool data_out(uint64_t now_ns) const;

    unsigned size() const;                 // 64 or 256
    unsigned address_bits() const;         // 6 or 8
    std::vector<uint16_t> &words();        // contents, indexed by word address
    const std::vector<uint16_t> &words() const;
    bool write_enabled() const;
    bool busy(uint64_t now_ns) const;

    EepromFaults faults;
    uint32_t write_cycle_us;

    const std::vector<EepromCommand> &commands() const;
    void clear_commands();

private:
    struct State;
    std::vector<uint16_t> mem_;
    // further state is the implementation's
};

}  // namespace sim
