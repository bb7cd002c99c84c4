// The pins of the 93C46/93C66: edge detection, DO, and the command log. The
// decoding of the bit stream lives in eeprom93_decode.cpp.
#include "sim/eeprom93.h"

#include <array>
#include <stdexcept>

#include "sim/eeprom93_timing.h"
#include <utility>

namespace sim {

Eeprom93::Eeprom93(unsigned words, uint32_t cycle_us) : write_cycle_us(cycle_us)
{
    if (words != 64 && words != 256)
        throw std::invalid_argument("a 93C46/93C66 holds 64 or 256 words, not " + std::to_string(words));
    mem_.assign(words, 0xFFFF);  // erased cells read as ones
    abits_ = words == 256 ? 8 : 6;
}

void Eeprom93::drive(bool cs, bool sk, bool di, uint64_t now_ns)
{
    State &s = st_;
    const bool cs_rise = cs && !s.cs, cs_fall = !cs && s.cs;
    const bool sk_rise = sk && !s.sk, sk_fall = !sk && s.sk;
    const bool di_change = di != s.di;
    if (!cs_rise && !cs_fall && !sk_rise && !sk_fall && !di_change) return;

    // Timing rules are checked here: st_ still holds the previous pins and
    // the times of their last edges, and this call's edges are known.
    if (!faults.absent) {
        const PinHistory history{s.cs,         s.sk,         s.di,         s.cs_rise_ns,
                                 s.cs_fall_ns, s.sk_rise_ns, s.sk_fall_ns, s.di_change_ns};
        std::array<TimingViolation, 4> broken;
        const unsigned n = check_timing(history, cs, sk, di, now_ns, broken);
        for (unsigned i = 0; i < n; ++i) {
            log(EepromCommand::Kind::Timing, now_ns, 0, 0, describe(broken[i]));
            ++timing_violations_;
        }
    }

    if (cs_rise) s.cs_rise_ns = now_ns;
    if (cs_fall) s.cs_fall_ns = now_ns;
    if (sk_rise) s.sk_rise_ns = now_ns;
    if (sk_fall) s.sk_fall_ns = now_ns;
    if (di_change) s.di_change_ns = now_ns;
    s.cs = cs;
    s.sk = sk;
    s.di = di;

    if (faults.absent) return;
    // CS low holds the part's control logic in reset, so SK is ignored then;
    // when CS and SK rise together the part sees CS first.
    if (cs_fall) on_cs_fall(now_ns);
    if (cs_rise) on_cs_rise(now_ns);
    if (cs && sk_rise) on_sk_rise(di, now_ns);
}

bool Eeprom93::data_out(uint64_t now_ns) const
{
    // DO is tri-stated whenever the part is not driving it, and the board
    // pulls it up.
    if (faults.absent || !st_.cs) return true;
    switch (st_.phase) {
    case Phase::AwaitStart: return !busy(now_ns);  // ready/busy signal
    case Phase::Reading: return st_.dout;
    default: return true;
    }
}

bool Eeprom93::busy(uint64_t now_ns) const { return !faults.absent && now_ns < st_.busy_until; }
uint64_t Eeprom93::busy_until() const { return st_.busy_until; }
uint32_t Eeprom93::timing_violations() const { return timing_violations_; }

unsigned Eeprom93::size() const { return static_cast<unsigned>(mem_.size()); }
unsigned Eeprom93::address_bits() const { return abits_; }
std::vector<uint16_t> &Eeprom93::words() { return mem_; }
const std::vector<uint16_t> &Eeprom93::words() const { return mem_; }
bool Eeprom93::write_enabled() const { return st_.write_enabled; }

uint16_t Eeprom93::cell_value(unsigned address, uint16_t data) const
{
    for (const StuckBit &s : faults.stuck_bits) {
        if (s.word != address) continue;
        const auto mask = static_cast<uint16_t>(1u << s.bit);
        data = static_cast<uint16_t>(s.value ? data | mask : data & ~mask);
    }
    return data;
}
const std::vector<EepromCommand> &Eeprom93::commands() const { return log_; }

void Eeprom93::log(EepromCommand::Kind kind, uint64_t now_ns, uint16_t address, uint16_t data, std::string detail)
{
    log_.push_back(EepromCommand{kind, now_ns, address, data, std::move(detail)});
}

// A programming run polls the status after every word, often many times, so a
// run of alike checks becomes one entry with a count.
void Eeprom93::log_status(bool is_busy, uint64_t now_ns)
{
    const auto kind = is_busy ? EepromCommand::Kind::StatusBusy : EepromCommand::Kind::StatusReady;
    if (!log_.empty() && log_.back().kind == kind) {
        ++log_.back().count;
        return;
    }
    log(kind, now_ns, 0, 0);
}

}  // namespace sim
