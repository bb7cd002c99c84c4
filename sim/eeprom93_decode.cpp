// The 93C46/93C66 instruction decoder: start bit, 2 opcode bits, 6 or 8
// address bits and, for WRITE and WRAL, 16 data bits, all taken on SK rising
// edges while CS is high.
#include <string>

#include "sim/eeprom93.h"

namespace sim {

using Kind = EepromCommand::Kind;

void Eeprom93::on_cs_rise(uint64_t)
{
    State &s = st_;
    s.phase = Phase::AwaitStart;
    s.nbits = 0;
    s.shift = 0;
    s.sk_rises = 0;
    s.busy_rises = 0;
}

void Eeprom93::on_sk_rise(bool di, uint64_t now_ns)
{
    State &s = st_;
    ++s.sk_rises;
    switch (s.phase) {
    case Phase::AwaitStart:
        // While programming the part takes no instruction; before the start
        // bit any number of zeros may be clocked in.
        if (busy(now_ns)) {
            ++s.busy_rises;
        } else if (di) {
            s.phase = Phase::Header;
            s.nbits = 0;
            s.shift = 0;
            s.status_armed = false;
        }
        break;
    case Phase::Header:
        s.shift = s.shift << 1 | di;
        if (++s.nbits == 2 + abits_) on_header_complete(now_ns);
        break;
    case Phase::Data:
        s.shift = s.shift << 1 | di;
        if (++s.nbits == 16) {
            s.data = static_cast<uint16_t>(s.shift);
            s.phase = Phase::Complete;
        }
        break;
    case Phase::Reading: shift_out(now_ns); break;
    case Phase::Complete:
    case Phase::Standby: break;  // SK and DI are don't-care until CS falls
    }
}

void Eeprom93::on_header_complete(uint64_t now_ns)
{
    State &s = st_;
    s.opcode = static_cast<uint8_t>(s.shift >> abits_);
    s.address = static_cast<uint16_t>(s.shift & ((1u << abits_) - 1));
    s.phase = Phase::Complete;
    switch (s.opcode) {
    case 0b10:  // READ: DO leaves high-Z with a dummy 0 on the last address bit
        s.out_word = mem_[s.address];
        s.out_left = 16;
        s.dout = false;
        s.phase = Phase::Reading;
        log(Kind::Read, now_ns, s.address, s.out_word);
        break;
    case 0b01:
        s.pending = Kind::Write;
        s.phase = Phase::Data;
        break;
    case 0b11:
        s.pending = Kind::Erase;
        s.data = 0xFFFF;
        break;
    default:  // 00: the two top address bits select the instruction
        s.address = 0;
        switch (s.shift >> (abits_ - 2) & 0b11) {
        case 0b11:
            s.write_enabled = true;
            s.pending = Kind::Ewen;
            log(Kind::Ewen, now_ns, 0, 0);
            break;
        case 0b00:
            s.write_enabled = false;
            s.pending = Kind::Ewds;
            log(Kind::Ewds, now_ns, 0, 0);
            break;
        case 0b10:
            s.pending = Kind::Eral;
            s.data = 0xFFFF;
            break;
        case 0b01:
            s.pending = Kind::Wral;
            s.phase = Phase::Data;
            break;
        }
        break;
    }
    if (s.phase == Phase::Data) {
        s.nbits = 0;
        s.shift = 0;
    }
}

// Each SK rise moves the next bit onto DO; past D0 a held CS reads on into
// the next word, wrapping at the end of the array.
void Eeprom93::shift_out(uint64_t now_ns)
{
    State &s = st_;
    if (s.out_left == 0) {
        s.address = static_cast<uint16_t>((s.address + 1) % mem_.size());
        s.out_word = mem_[s.address];
        s.out_left = 16;
        log(Kind::Read, now_ns, s.address, s.out_word, "sequential");
    }
    --s.out_left;
    s.dout = (s.out_word >> s.out_left) & 1;
}

static const char *name_of(Kind k)
{
    switch (k) {
    case Kind::Write: return "WRITE";
    case Kind::Erase: return "ERASE";
    case Kind::Eral: return "ERAL";
    case Kind::Wral: return "WRAL";
    default: return "?";
    }
}

void Eeprom93::on_cs_fall(uint64_t now_ns)
{
    State &s = st_;
    switch (s.phase) {
    case Phase::AwaitStart:
        if (s.sk_rises == 0) {
            if (s.status_armed) log_status(busy(now_ns), now_ns);
        } else if (s.busy_rises > 0) {
            log(Kind::Refused, now_ns, 0, 0, "clocked while busy");
        } else {
            log(Kind::Malformed, now_ns, 0, 0, "clocks without a start bit");
        }
        break;
    case Phase::Header:
        log(Kind::Malformed, now_ns, 0, 0,
            "CS fell after " + std::to_string(s.nbits) + " of " + std::to_string(2 + abits_) +
                " opcode and address bits");
        break;
    case Phase::Data:
        log(Kind::Malformed, now_ns, s.address, 0,
            std::string(name_of(s.pending)) + ": CS fell after " + std::to_string(s.nbits) + " of 16 data bits");
        break;
    case Phase::Complete:
        if (s.pending == Kind::Write || s.pending == Kind::Erase || s.pending == Kind::Eral ||
            s.pending == Kind::Wral) {
            if (s.write_enabled)
                start_cycle(now_ns);
            else
                log(Kind::Refused, now_ns, s.address, s.data,
                    std::string(name_of(s.pending)) + " while write-disabled");
        }
        break;
    case Phase::Reading:
    case Phase::Standby: break;
    }
    s.phase = Phase::Standby;
}

// CS falling after a complete WRITE, ERASE, ERAL or WRAL starts the
// self-timed cycle; the word is erased and programmed in one go.
void Eeprom93::start_cycle(uint64_t now_ns)
{
    State &s = st_;
    log(s.pending, now_ns, s.address, s.data);
    s.status_armed = true;
    if (faults.stuck_busy) {
        // The cycle never finishes, so nothing reaches the array.
        s.busy_until = kNever;
        return;
    }
    switch (s.pending) {
    case Kind::Write:
    case Kind::Erase: mem_[s.address] = cell_value(s.address, s.data); break;
    case Kind::Eral:
    case Kind::Wral:
        for (unsigned a = 0; a < mem_.size(); ++a) mem_[a] = cell_value(a, s.data);
        break;
    default: break;
    }
    s.busy_until = faults.never_busy ? now_ns : now_ns + uint64_t{write_cycle_us} * 1000;
}

}  // namespace sim
