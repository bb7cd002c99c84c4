// A 93C46 (64 x 16) / 93C66 (256 x 16) Microwire serial EEPROM, modelled as an
// edge-driven state machine over its pins: CS, SK and DI in, DO out.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

// A worn cell: it keeps one value whatever is programmed into it.
struct StuckBit {
    uint16_t word = 0;
    uint8_t bit = 0;  // 0 (LSB) to 15
    bool value = false;
};

struct EepromFaults {
    bool absent = false;                 // no part fitted: DO always reads 1
    bool never_busy = false;             // a write completes at once and busy is never shown
    bool stuck_busy = false;             // the write cycle never ends
    std::vector<StuckBit> stuck_bits{};  // the write cycle looks healthy, these cells do not follow
};

// One command as the part decoded it from its pins.
struct EepromCommand {
    // StatusBusy / StatusReady: CS held high with no clocks after a write cycle
    // started, i.e. the controller looking at the ready/busy signal on DO. Runs
    // of alike checks are merged into one entry (see count).
    // Timing: an edge broke one of the part's timing rules (detail says which).
    enum class Kind { Read, Write, Ewen, Ewds, Erase, Eral, Wral, Refused, Malformed, StatusBusy, StatusReady, Timing };
    Kind kind;
    uint64_t t_ns;       // simulated time at which the command was decoded
    uint16_t address;    // word address, where the command has one
    uint16_t data;       // word written, or the word shifted out by a READ
    std::string detail;  // for Refused / Malformed: what was wrong
    uint32_t count = 1;  // status checks merged into this entry (1 for commands)
};

class Eeprom93 {
public:
    explicit Eeprom93(unsigned words = 64, uint32_t write_cycle_us = 3000);

    // The controller's outputs at simulated time now_ns; edges are found by
    // comparing with the previous call.
    void drive(bool cs, bool sk, bool di, uint64_t now_ns);
    bool data_out(uint64_t now_ns) const;

    unsigned size() const;          // 64 or 256
    unsigned address_bits() const;  // 6 or 8
    // Contents, indexed by word address. A write shows here as soon as its
    // cycle starts (the part answers nothing on its pins while busy, so this is
    // not visible through them); under stuck_busy it never shows.
    std::vector<uint16_t> &words();
    const std::vector<uint16_t> &words() const;
    bool write_enabled() const;
    // What the cells of word address keep when data is programmed there
    // (data itself unless a stuck bit sits in that word).
    uint16_t cell_value(unsigned address, uint16_t data) const;
    bool busy(uint64_t now_ns) const;
    // End of the running or last write cycle (kNever: it never ends).
    uint64_t busy_until() const;
    // Timing entries in the command log since creation.
    uint32_t timing_violations() const;

    EepromFaults faults;
    uint32_t write_cycle_us;

    const std::vector<EepromCommand> &commands() const;

    static constexpr uint64_t kNever = UINT64_MAX;

private:
    // Where the part is within one CS-high period.
    enum class Phase : uint8_t {
        Standby,     // CS low
        AwaitStart,  // CS high, waiting for DI high on an SK rise; DO shows ready/busy
        Header,      // start bit seen: taking 2 opcode bits and the address
        Data,        // WRITE / WRAL: taking the 16 data bits
        Reading,     // READ: shifting the word out on DO
        Complete,    // all bits in; SK and DI are don't-care until CS falls
    };

    struct State {
        // The pins as last driven and when each last changed. Every timing rule
        // of the part (set-up and hold of CS and DI, SK high/low time, clock
        // rate) is a comparison against these at the moment of an edge.
        bool cs = false, sk = false, di = false;
        uint64_t cs_rise_ns = kNever, cs_fall_ns = kNever;
        uint64_t sk_rise_ns = kNever, sk_fall_ns = kNever;
        uint64_t di_change_ns = kNever;

        Phase phase = Phase::Standby;
        uint8_t nbits = 0;                                        // bits taken in the current phase
        uint32_t shift = 0;                                       // opcode + address, or data, as taken so far
        uint8_t opcode = 0;                                       // 0b10 READ, 0b01 WRITE, 0b11 ERASE, 0b00 extended
        EepromCommand::Kind pending = EepromCommand::Kind::Read;  // what Complete will start on CS fall
        uint16_t address = 0;
        uint16_t data = 0;
        uint16_t out_word = 0;    // word being shifted out by a READ
        uint8_t out_left = 0;     // bits of out_word still to show
        bool dout = true;         // DO while in Reading (dummy 0, then data)
        uint32_t sk_rises = 0;    // SK rises in this CS-high period
        uint32_t busy_rises = 0;  // of those, while a write cycle ran (ignored)

        bool write_enabled = false;
        uint64_t busy_until = 0;    // end of the running write cycle (kNever: never ends)
        bool status_armed = false;  // a cycle started and no command since
    };

    void on_cs_rise(uint64_t now_ns);
    void on_cs_fall(uint64_t now_ns);
    void on_sk_rise(bool di, uint64_t now_ns);
    void on_header_complete(uint64_t now_ns);
    void start_cycle(uint64_t now_ns);
    void shift_out(uint64_t now_ns);
    void log(EepromCommand::Kind kind, uint64_t now_ns, uint16_t address, uint16_t data, std::string detail = {});
    void log_status(bool busy, uint64_t now_ns);

    std::vector<uint16_t> mem_;
    unsigned abits_;
    State st_;
    std::vector<EepromCommand> log_;
    uint32_t timing_violations_ = 0;
};

}  // namespace sim
