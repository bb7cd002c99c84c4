// The bench engineer's view of the EEPROM buses during one macstamp-sim run:
// a VCD capture (--trace), the decoded command log (--bus-log) and the
// timing check that can fail the run (--strict-timing).
#pragma once
#include <fstream>
#include <memory>
#include <string>

#include "sim/bus_trace.h"
#include "sim/machine.h"

namespace sim {

struct BusViewOptions {
    std::string trace;    // VCD file; empty: no capture
    std::string bus_log;  // decoded log file; empty: none
    bool strict_timing = false;
};

class BusView {
public:
    // Opens the capture and the log file before the run. False with error set
    // ("FILE: why") when one cannot be created.
    bool start(Machine &m, const BusViewOptions &opts, std::string &error);
    // After the run: closes the capture and writes the bus log. Returns false
    // with error set when a file cannot be written.
    bool finish(Machine &m, std::string &error);
    // The first timing violation of the run as one line, empty when there was
    // none ("adapter 0 at 0.123 ms: tDIS: ..., and 2 more").
    std::string first_violation(Machine &m) const;

private:
    BusViewOptions opts_;
    std::ofstream trace_file_;
    std::ofstream log_file_;
    std::unique_ptr<VcdTrace> trace_;
};

}  // namespace sim
