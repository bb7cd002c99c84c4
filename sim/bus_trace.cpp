#include "sim/bus_trace.h"

#include <algorithm>
#include <string>

#include "adapter/adapter.h"
#include "adapter/numbering.h"
#include "sim/control_lines.h"

namespace sim {

std::vector<BenchAdapter> bench_adapters(Machine &m)
{
    // The scan walks configuration space in address order; the machine file
    // may list the functions in any order.
    std::vector<size_t> by_place(m.function_count());
    for (size_t i = 0; i < by_place.size(); ++i) by_place[i] = i;
    std::stable_sort(by_place.begin(), by_place.end(),
                     [&m](size_t x, size_t y) { return m.location(x) < m.location(y); });
    std::vector<BenchAdapter> out;
    unsigned number = 0;
    for (size_t i : by_place) {
        if (number >= static_cast<unsigned>(kMaxAdapters)) break;
        const uint16_t place = m.location(i);
        if (!GetsAdapterNumber(place >> 8, (place >> 3) & 0x1F, place & 0x07, m.id_dword(i))) continue;
        const Machine::PortStyle style = m.port_style(i);
        if (style != Machine::PortStyle::None)
            out.push_back(BenchAdapter{i, number, style == Machine::PortStyle::Eecd, m.eeprom(i)});
        ++number;
    }
    return out;
}

VcdTrace::VcdTrace(Machine &m, std::ostream &out) : m_(m), vcd_(out)
{
    probes_.resize(m.function_count());
    const uint64_t now = m.now_ns();
    for (const BenchAdapter &a : bench_adapters(m)) {
        Probe &p = probes_[a.fn];
        const std::string scope = "adapter" + std::to_string(a.number);
        const std::string tag = std::to_string(a.number);
        p.part = a.part;
        p.last_ns = now;
        p.dout_now = part_out(p, now);
        // Names carry the adapter number too, for viewers that flatten scopes.
        p.cs = vcd_.add_wire(scope, "CS" + tag, false);
        p.sk = vcd_.add_wire(scope, "SK" + tag, false);
        p.di = vcd_.add_wire(scope, "DI" + tag, false);
        p.dout = vcd_.add_wire(scope, "DO" + tag, p.dout_now);
        if (a.eecd) {
            p.req = vcd_.add_wire(scope, "REQ" + tag, false);
            p.gnt = vcd_.add_wire(scope, "GNT" + tag, false);
        }
        watched_.push_back(a.fn);
    }
    vcd_.begin();
    m_.set_line_observer(this);
    attached_ = true;
}

VcdTrace::~VcdTrace()
{
    if (attached_) m_.set_line_observer(nullptr);
}

bool VcdTrace::part_out(const Probe &p, uint64_t now_ns) const
{
    // With no part fitted the pull-up holds DO high.
    return p.part == nullptr || p.part->data_out(now_ns);
}

// Between two drives of its lines the only thing a part changes by itself is
// DO going from busy to ready when the write cycle ends under a held CS. Put
// those edges at their own time, before anything later is written.
void VcdTrace::catch_up(uint64_t now_ns)
{
    ready_edges_.clear();
    for (size_t fn : watched_) {
        const Probe &p = probes_[fn];
        if (p.part == nullptr || p.dout_now || !p.cs_now) continue;
        const uint64_t ready = p.part->busy_until();
        if (ready == Eeprom93::kNever || ready <= p.last_ns || ready > now_ns) continue;
        ready_edges_.emplace_back(ready, fn);
    }
    std::sort(ready_edges_.begin(), ready_edges_.end());
    for (const auto &[t, fn] : ready_edges_) {
        Probe &p = probes_[fn];
        p.dout_now = true;
        p.last_ns = t;
        vcd_.change(p.dout, true, t);
    }
}

void VcdTrace::lines_driven(size_t fn, uint32_t lines, bool req, bool gnt, uint64_t now_ns)
{
    if (fn >= probes_.size() || probes_[fn].cs < 0) return;
    catch_up(now_ns);
    Probe &p = probes_[fn];
    vcd_.change(p.cs, lines & kCS, now_ns);
    vcd_.change(p.sk, lines & kSK, now_ns);
    vcd_.change(p.di, lines & kDI, now_ns);
    if (p.req >= 0) {
        vcd_.change(p.req, req, now_ns);
        vcd_.change(p.gnt, gnt, now_ns);
    }
    p.cs_now = lines & kCS;
    p.dout_now = part_out(p, now_ns);
    p.last_ns = now_ns;
    vcd_.change(p.dout, p.dout_now, now_ns);
}

void VcdTrace::finish()
{
    const uint64_t now = m_.now_ns();
    catch_up(now);
    vcd_.finish(now);
    if (attached_) m_.set_line_observer(nullptr);
    attached_ = false;
}

}  // namespace sim
