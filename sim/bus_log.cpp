// Text of the decoded bus view.
#include "sim/bus_log.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <string_view>

namespace sim {

using Kind = EepromCommand::Kind;

namespace {

// Pads with zeros to at least the given number of digits, so 3 with two digits gives 0x03; a wider
// value is printed in full.
std::string hex(unsigned v, int digits)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%0*X", digits, v);
    return buf;
}

// How long the part stays busy after a programming command.
std::string busy_text(const Eeprom93 &part)
{
    // Tested first because start_cycle also lets stuck_busy win over never_busy.
    if (part.faults.stuck_busy) return "busy without end";
    // Widened before the multiplication so that a long cycle in nanoseconds cannot wrap at 32
    // bits; 3000 us gives 3.000 ms.
    return "busy " + format_ms(part.faults.never_busy ? 0 : uint64_t{part.write_cycle_us} * 1000);
}

// A refused programming command names itself first; show what it carried.
std::string refused_text(const EepromCommand &c)
{
    std::string s = "REFUSED: " + c.detail;
    const std::string_view d = c.detail;
    // The trailing space ties the match to the whole command name. ERAL has no operand to show,
    // and a detail such as "clocked while busy" passes through unchanged.
    if (d.starts_with("WRITE ") || d.starts_with("ERASE "))
        s += "  (" + hex(c.address, 2) + (d.starts_with("WRITE ") ? " = " + hex(c.data, 4) : "") + ")";
    else if (d.starts_with("WRAL "))
        s += "  (= " + hex(c.data, 4) + ")";
    return s;
}

std::string status_text(const char *state, uint32_t count)
{
    std::string s = std::string("STATUS ") + state;
    // A merged entry keeps the time of its first check, so its line stands where the run of checks
    // began.
    if (count > 1) s += "  (" + std::to_string(count) + " checks)";
    return s;
}

}  // namespace

std::string format_ms(uint64_t t_ns)
{
    char buf[32];
    // Fractions of a microsecond are dropped: 12345678 ns gives 12 and 12345 % 1000 = 345, hence
    // 12.345 ms.
    std::snprintf(buf, sizeof buf, "%" PRIu64 ".%03" PRIu64 " ms", t_ns / 1000000, t_ns / 1000 % 1000);
    return buf;
}

std::string describe(const EepromCommand &c, const Eeprom93 &part)
{
    switch (c.kind) {
    case Kind::Read:
        // A READ carries a detail when a held CS ran on into the next word, shown as
        // "(sequential)".
        return "READ " + hex(c.address, 2) + " = " + hex(c.data, 4) + (c.detail.empty() ? "" : "  (" + c.detail + ")");
    case Kind::Write: return "WRITE " + hex(c.address, 2) + " = " + hex(c.data, 4) + "  " + busy_text(part);
    case Kind::Ewen: return "EWEN";
    case Kind::Ewds: return "EWDS";
    case Kind::Erase: return "ERASE " + hex(c.address, 2) + "  " + busy_text(part);
    case Kind::Eral: return "ERAL  " + busy_text(part);
    case Kind::Wral: return "WRAL = " + hex(c.data, 4) + "  " + busy_text(part);
    case Kind::Refused: return refused_text(c);
    case Kind::Malformed: return "MALFORMED: " + c.detail;
    case Kind::StatusBusy: return status_text("busy", c.count);
    case Kind::StatusReady: return status_text("ready", c.count);
    case Kind::Timing: return "TIMING: " + c.detail;
    }
    return "?";
}

// Sorts small index records and formats the text afterwards. Each part pointer must be non-null,
// since it is dereferenced unchecked.
std::string format_bus_log(const std::vector<BusLogPart> &parts)
{
    struct Line {
        uint64_t t;
        size_t part, index;
    };
    std::vector<Line> lines;
    for (size_t p = 0; p < parts.size(); ++p) {
        const auto &log = parts[p].part->commands();
        for (size_t i = 0; i < log.size(); ++i) lines.push_back({log[i].t_ns, p, i});
    }
    // Entries of one part are already in time order; keep it among equal times.
    std::stable_sort(lines.begin(), lines.end(), [](const Line &a, const Line &b) { return a.t < b.t; });
    std::string out;
    for (const Line &l : lines) {
        const BusLogPart &p = parts[l.part];
        out += format_ms(l.t) + "  adapter " + std::to_string(p.adapter) + "  " +
               describe(p.part->commands()[l.index], *p.part) + "\n";
    }
    return out;
}

}  // namespace sim
