// A Value Change Dump writer for one-bit wires, as logic analyser software
// (GTKWave, PulseView, sigrok-cli -I vcd) reads it.
#pragma once
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace sim {

class VcdWriter {
public:
    // timescale_ns: the time unit of the dump; simulated times are rounded
    // down to it.
    explicit VcdWriter(std::ostream &out, uint64_t timescale_ns = 100);

    // Declares a wire under scope (one level, e.g. "adapter0"); before begin().
    int add_wire(const std::string &scope, const std::string &name, bool initial);
    // Writes the header and every wire's initial value at time 0.
    void begin();
    // A wire's new value at t_ns (not earlier than the last change); unchanged
    // values are not written.
    void change(int wire, bool value, uint64_t t_ns);
    // Marks the end of the capture at t_ns.
    void finish(uint64_t t_ns);

private:
    struct Wire {
        std::string scope, name, id;
        bool value;
    };
    void stamp(uint64_t t_ns);

    std::ostream &out_;
    uint64_t timescale_ns_;
    std::vector<Wire> wires_;
    uint64_t last_stamp_ = UINT64_MAX;
};

}  // namespace sim
