// Each rule is measured at the edge that ends its interval, from the times
// the pins last changed.
#include "sim/eeprom93_timing.h"

namespace sim {

namespace {
constexpr uint64_t kNever = UINT64_MAX;
}

const TimingLimit &timing_limit(TimingRule rule)
{
    for (const TimingLimit &l : kTimingLimits)
        if (l.rule == rule) return l;
    return kTimingLimits.front();
}

unsigned check_timing(const PinHistory &h, bool cs, bool sk, bool di, uint64_t now, std::array<TimingViolation, 4> &out)
{
    unsigned n = 0;
    auto check = [&](TimingRule rule, int64_t measured) {
        if (measured < static_cast<int64_t>(timing_limit(rule).min_ns) && n < out.size())
            out[n++] = TimingViolation{rule, measured};
    };
    auto since = [now](uint64_t t) { return static_cast<int64_t>(now - t); };
    const bool cs_rise = cs && !h.cs;
    const bool sk_rise = sk && !h.sk, sk_fall = !sk && h.sk;
    const bool di_change = di != h.di;

    // The part resets its logic while deselected and needs tCSL to do it.
    if (cs_rise && h.cs_fall_ns != kNever) check(TimingRule::Tcsl, since(h.cs_fall_ns));

    // SK and DI count only while the part is selected.
    if (sk_rise && cs) {
        const uint64_t selected_at = cs_rise ? now : h.cs_rise_ns;
        const bool first_clock = cs_rise || h.sk_rise_ns == kNever || h.sk_rise_ns < selected_at;
        if (first_clock) {
            check(TimingRule::Tcss, since(selected_at));
        } else {
            check(TimingRule::Fsk, since(h.sk_rise_ns));
            if (h.sk_fall_ns != kNever && h.sk_fall_ns >= selected_at) check(TimingRule::Tskl, since(h.sk_fall_ns));
        }
        const uint64_t di_at = di_change ? now : h.di_change_ns;
        if (di_at != kNever) check(TimingRule::Tdis, since(di_at));
    }
    if (sk_fall && h.cs && h.sk_rise_ns != kNever) check(TimingRule::Tskh, since(h.sk_rise_ns));
    // CS fell while SK was still high: the hold after the SK fall is negative.
    if (sk_fall && !h.cs && h.cs_fall_ns != kNever && h.sk_rise_ns != kNever && h.cs_fall_ns >= h.sk_rise_ns)
        check(TimingRule::Tcsh, static_cast<int64_t>(h.cs_fall_ns) - static_cast<int64_t>(now));

    // The part latched DI on the last SK rise and needs it held for tDIH.
    if (di_change && h.cs && h.sk_rise_ns != kNever && h.sk_rise_ns >= h.cs_rise_ns)
        check(TimingRule::Tdih, since(h.sk_rise_ns));
    return n;
}

std::string describe(const TimingViolation &v)
{
    const TimingLimit &l = timing_limit(v.rule);
    return std::string(l.symbol) + ": " + l.what + " " + std::to_string(v.measured_ns) + " ns, minimum " +
           std::to_string(l.min_ns) + " ns";
}

}  // namespace sim
