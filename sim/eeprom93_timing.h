// Timing rules of the 93C46/93C66 pins, held against every edge the
// controller drives. The minima are those of the Microchip 93LC46B/93LC66B
// over 2.5 V to 5.5 V, the slowest a bench part may be.
#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace sim {

enum class TimingRule : uint8_t { Tcss, Tcsh, Tcsl, Tdis, Tdih, Tskh, Tskl, Fsk };

// Minimum time of each rule in ns. Microchip DS20001749K, table 1-2 (AC
// characteristics), 93LC46B at 2.5 V <= VCC <= 5.5 V (the 93LC66B sheet gives
// the same figures):
//   A1 FCLK  clock frequency       max 2 MHz  -> SK rise to SK rise >= 500 ns
//   A2 TCKH  clock high time       min 250 ns (tSKH)
//   A3 TCKL  clock low time        min 200 ns (tSKL)
//   A4 TCSS  CS setup to SK rise   min 100 ns (2.5 V to 4.5 V; 50 ns above)
//   A5 TCSH  CS hold after SK fall min 0 ns
//   A6 TCSL  CS low time           min 250 ns
//   A7 TDIS  DI setup to SK rise   min 100 ns
//   A8 TDIH  DI hold after SK rise min 100 ns
struct TimingLimit {
    TimingRule rule;
    const char *symbol;  // as the datasheets write it
    const char *what;
    uint64_t min_ns;
};

inline constexpr std::array<TimingLimit, 8> kTimingLimits{{
    {TimingRule::Tcss, "tCSS", "CS setup to SK rise", 100},
    {TimingRule::Tcsh, "tCSH", "CS hold after SK fall", 0},
    {TimingRule::Tcsl, "tCSL", "CS low time", 250},
    {TimingRule::Tdis, "tDIS", "DI setup to SK rise", 100},
    {TimingRule::Tdih, "tDIH", "DI hold after SK rise", 100},
    {TimingRule::Tskh, "tSKH", "SK high time", 250},
    {TimingRule::Tskl, "tSKL", "SK low time", 200},
    {TimingRule::Fsk, "fSK", "SK period (2 MHz)", 500},
}};

const TimingLimit &timing_limit(TimingRule rule);

// The pins as they were before an edge, and when each last changed.
struct PinHistory {
    bool cs, sk, di;
    uint64_t cs_rise_ns, cs_fall_ns, sk_rise_ns, sk_fall_ns, di_change_ns;  // UINT64_MAX: never
};

struct TimingViolation {
    TimingRule rule;
    int64_t measured_ns;  // negative for a hold broken by an edge in the wrong order
};

// The rules broken by driving cs/sk/di at now_ns after history; at most 4
// (several pins may change at once). Returns how many were written to out.
unsigned check_timing(const PinHistory &history, bool cs, bool sk, bool di, uint64_t now_ns,
                      std::array<TimingViolation, 4> &out);

// "tDIS: DI setup to SK rise 0 ns, minimum 100 ns"
std::string describe(const TimingViolation &v);

}  // namespace sim
