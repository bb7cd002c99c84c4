// The time a programming run is allowed, worked out from the pacing figures
// alone (delay units and register accesses of each step), never from a run:
// what the benchmarks hold the simulated bus time against.
#pragma once
#include <cstdint>

namespace budget {

// One unit of Delay is two writes to port 0x80, and any port access takes
// about 1 us, so a unit is 2 us.
constexpr double kUnitUs = 2.0;
constexpr double kAccessUs = 1.0;

// Delay units and control-register accesses of one step.
struct Step {
    double units;
    double reg_accesses;
};

// Port accesses per control-register access: the byte register is one port;
// EECD is an IOADDR write and then the IODATA access.
constexpr double PortsPerReg(bool eecd) { return eecd ? 2.0 : 1.0; }

constexpr double Us(const Step &s, bool eecd)
{
    return s.units * kUnitUs + s.reg_accesses * PortsPerReg(eecd) * kAccessUs;
}

// The WRITE instruction: CS, a leading clock, start bit and opcode 01.
constexpr Step kInstruction{95, 12};
// 6 or 8 address bits, three writes and 20 units each, then 10 units.
constexpr Step Address(bool eight) { return eight ? Step{170, 24} : Step{130, 18}; }
// 16 data bits, 10 units, DI low and 10 units.
constexpr Step kData{340, 49};
// The completion wait: CS low, 20 units, CS high, `reads` polls of DO of 10
// units each, CS low, 20 units.
constexpr Step Wait(double reads) { return {40 + 10 * reads, 3 + reads}; }

// DO reads of one wait. The part's cycle starts with the access that drops CS
// and the first read comes 40 units and the CS-high write later; it finds the
// part busy and each later poll is 10 units and one read further on. The
// first read at least write_cycle_us after the start sees ready.
constexpr double DoReads(double write_cycle_us, bool eecd)
{
    const double a = PortsPerReg(eecd);
    // From the start of the cycle to the access of read j that carries DO:
    // the rest of the CS-low access, 20 units, the CS-high write, and the
    // access(es) of read j up to its data access; j - 1 polls before it.
    const double first = kAccessUs + 20 * kUnitUs + a * kAccessUs + (a - 1) * kAccessUs;
    const double poll = 10 * kUnitUs + a * kAccessUs;
    double reads = 1;
    while (first + (reads - 1) * poll < write_cycle_us) reads += 1;
    return reads;
}

constexpr double PollUs(bool eecd) { return 10 * kUnitUs + PortsPerReg(eecd) * kAccessUs; }

struct Word {
    double instruction, address, data, wait;
    constexpr double total() const { return instruction + address + data + wait; }
};

constexpr Word WordUs(bool eight, bool eecd, double write_cycle_us)
{
    return {Us(kInstruction, eecd), Us(Address(eight), eecd), Us(kData, eecd),
            Us(Wait(DoReads(write_cycle_us, eecd)), eecd)};
}

// What surrounds the words: ClearBus, EWEN, EWDS, ClearBus, and in EECD the
// request and grant (granted at the first read) and the release.
constexpr double FramingUs(bool eight, bool eecd)
{
    // ClearBus: one write (EECD: a read and a write), 10 units.
    const Step clear{10, eecd ? 2.0 : 1.0};
    // EWEN / EWDS: ClearBus, in EECD a read of the register for the image,
    // opcode 00 and the address bits, ClearBus.
    const double ewen =
        2 * Us(clear, eecd) + (eecd ? Us({0, 1}, eecd) : 0) + Us(kInstruction, eecd) + Us(Address(eight), eecd);
    const double handshake = eecd ? Us({0, 3 + 2}, eecd) : 0;  // read, write, read; read, write
    return 2 * Us(clear, eecd) + 2 * ewen + handshake;
}

// The read-back after EWDS: ClearBus, one READ instruction and its address,
// then 16 clocks a word for every word (SK up, 5 units, the DO read, 5 units,
// SK down, 10 units), ClearBus. The part goes on from word to word by itself.
constexpr Step kReadClock{20, 3};
constexpr double ReadBackUs(unsigned words, bool eecd)
{
    const bool eight = words == 256;
    const Step clear{10, eecd ? 2.0 : 1.0};
    return 2 * Us(clear, eecd) + Us(kInstruction, eecd) + Us(Address(eight), eecd) + words * 16 * Us(kReadClock, eecd);
}

// The writing alone, without the read-back.
constexpr double WriteOnlyUs(unsigned words, bool eecd, double write_cycle_us)
{
    const bool eight = words == 256;
    return words * WordUs(eight, eecd, write_cycle_us).total() + FramingUs(eight, eecd);
}

// The whole image write as WriteDatab / WriteDatadw do it: the writing and
// the read-back inside the same grant.
constexpr double WriteUs(unsigned words, bool eecd, double write_cycle_us)
{
    return WriteOnlyUs(words, eecd, write_cycle_us) + ReadBackUs(words, eecd);
}

// The read-back may cost at most this share of the writing's bus time.
constexpr double kReadBackShare = 0.20;

// The part's own limit for one word: the WRITE clocked at its 2 MHz maximum
// (the leading clock, start bit, two opcode bits, the address and 16 data
// bits, 0.5 us each) and then its write cycle.
constexpr double kMaxClockMhz = 2.0;
constexpr double LimitClocks(bool eight) { return 1 + 1 + 2 + (eight ? 8 : 6) + 16; }
constexpr double LimitUs(bool eight, double write_cycle_us)
{
    return LimitClocks(eight) / kMaxClockMhz + write_cycle_us;
}

}  // namespace budget
