#include "sim/vcd.h"

namespace sim {

namespace {

// Short identifiers from the printable range VCD allows, '!' onwards.
std::string vcd_id(size_t n)
{
    std::string id;
    do {
        id += static_cast<char>('!' + n % 94);
        n /= 94;
    } while (n != 0);
    return id;
}

std::string timescale_text(uint64_t ns)
{
    if (ns % 1000000 == 0) return std::to_string(ns / 1000000) + " ms";
    if (ns % 1000 == 0) return std::to_string(ns / 1000) + " us";
    return std::to_string(ns) + " ns";
}

}  // namespace

VcdWriter::VcdWriter(std::ostream &out, uint64_t timescale_ns) : out_(out), timescale_ns_(timescale_ns) {}

int VcdWriter::add_wire(const std::string &scope, const std::string &name, bool initial)
{
    wires_.push_back(Wire{scope, name, vcd_id(wires_.size()), initial});
    return static_cast<int>(wires_.size() - 1);
}

void VcdWriter::begin()
{
    out_ << "$version macstamp-sim $end\n"
         << "$timescale " << timescale_text(timescale_ns_) << " $end\n"
         << "$scope module bench $end\n";
    std::string scope;
    for (const Wire &w : wires_) {
        if (w.scope != scope) {
            if (!scope.empty()) out_ << "$upscope $end\n";
            scope = w.scope;
            out_ << "$scope module " << scope << " $end\n";
        }
        out_ << "$var wire 1 " << w.id << ' ' << w.name << " $end\n";
    }
    if (!scope.empty()) out_ << "$upscope $end\n";
    out_ << "$upscope $end\n$enddefinitions $end\n";
    stamp(0);
    out_ << "$dumpvars\n";
    for (const Wire &w : wires_) out_ << (w.value ? '1' : '0') << w.id << '\n';
    out_ << "$end\n";
}

void VcdWriter::stamp(uint64_t t_ns)
{
    const uint64_t t = t_ns / timescale_ns_;
    if (t == last_stamp_) return;
    out_ << '#' << t << '\n';
    last_stamp_ = t;
}

void VcdWriter::change(int wire, bool value, uint64_t t_ns)
{
    Wire &w = wires_[static_cast<size_t>(wire)];
    if (w.value == value) return;
    w.value = value;
    stamp(t_ns);
    out_ << (value ? '1' : '0') << w.id << '\n';
}

void VcdWriter::finish(uint64_t t_ns)
{
    stamp(t_ns);
    out_.flush();
}

}  // namespace sim
