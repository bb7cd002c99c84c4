// What a logic analyser clipped onto each adapter's EEPROM would see: the
// controllers' EEPROM interfaces in bench order, and a VCD capture of their
// lines.
#pragma once
#include <cstddef>
#include <ostream>
#include <utility>
#include <vector>

#include "sim/line_observer.h"
#include "sim/machine.h"
#include "sim/vcd.h"

namespace sim {

// A function that the program's scan gives an adapter number, by the scan's
// own rule (so -f counts, and function 1 or bus 24 gets none), and that has an
// EEPROM interface on the bench.
struct BenchAdapter {
    size_t fn;  // index among the machine's functions
    unsigned number;
    bool eecd;       // EECD register (REQ/GNT handshake) rather than a byte register
    Eeprom93 *part;  // nullptr when no part is fitted
};
std::vector<BenchAdapter> bench_adapters(Machine &m);

// Captures CS, SK, DI and DO of every adapter, and REQ and GNT of the EECD
// ones, from construction until finish(). Only changes are written.
class VcdTrace : public LineObserver {
public:
    VcdTrace(Machine &m, std::ostream &out);
    ~VcdTrace() override;
    VcdTrace(const VcdTrace &) = delete;
    VcdTrace &operator=(const VcdTrace &) = delete;

    // Ends the capture at the machine's present time and detaches.
    void finish();

    void lines_driven(size_t fn, uint32_t lines, bool req, bool gnt, uint64_t now_ns) override;

private:
    struct Probe {
        Eeprom93 *part = nullptr;
        int cs = -1, sk = -1, di = -1, dout = -1, req = -1, gnt = -1;  // VCD wires
        bool cs_now = false, dout_now = true;
        uint64_t last_ns = 0;  // time of the last sample of this adapter
    };
    bool part_out(const Probe &p, uint64_t now_ns) const;
    void catch_up(uint64_t now_ns);

    Machine &m_;
    VcdWriter vcd_;
    std::vector<Probe> probes_;                             // by function index
    std::vector<size_t> watched_;                           // functions with a probe
    std::vector<std::pair<uint64_t, size_t>> ready_edges_;  // scratch for catch_up
    bool attached_ = false;
};

}  // namespace sim
