// What every benchmark needs to run the core in-process on the simulated
// bench: a fresh machine, the program-wide settings as at process start, and
// a record of failures so the binary's exit status shows them. The console
// of a run is test::Console (tests/support/console.h).
#pragma once
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "sim/machine.h"

namespace perf {

// One case of the default bench: which adapter, its template and its size.
struct Part {
    const char *adapter;  // as given with -a
    const char *eep;      // template in examples/
    unsigned words;
    bool eecd;  // register flavour
};

// Adapter 0: 82559, byte-wide register, 93C46. Adapter 1: 82540EM, EECD,
// 93C46. Adapter 2: 82546EB, EECD, 93C66.
inline constexpr Part kByte64{"0", "82559-64.eep", 64, false};
inline constexpr Part kEecd64{"1", "82540em-64.eep", 64, true};
inline constexpr Part kEecd256{"2", "82546eb-256.eep", 256, true};

// The MAC address every run enters; for a 256-word dump the line end after it
// is the key that ends the pause.
inline constexpr const char *kMacLine = "003048A1B2C3\n";

std::string example(const char *name);

// A machine built from the default bench, or nullptr after recording why.
std::unique_ptr<sim::Machine> fresh_machine(benchmark::State &state);

// Makes the part's adapter current and detects its size, the way a run does
// before programming; false after recording why.
bool select(benchmark::State &state, const Part &part);

// A fresh default bench attached to the port operations, with the part's
// adapter selected and sized as a run does before programming; detached
// again when it goes.
class OnBench {
public:
    OnBench(benchmark::State &state, const Part &part);
    ~OnBench() { sim::attach(nullptr); }
    OnBench(const OnBench &) = delete;
    OnBench &operator=(const OnBench &) = delete;

    // The simulated part behind the adapter, or nullptr after recording why.
    sim::Eeprom93 *eeprom() const { return eeprom_; }
    sim::Machine &machine() { return *machine_; }

private:
    std::unique_ptr<sim::Machine> machine_;
    sim::Eeprom93 *eeprom_ = nullptr;
};

// Simulated bus time since `before`, in microseconds.
inline double us_since(const sim::Machine &m, uint64_t before)
{
    return static_cast<double>(m.now_ns() - before) / 1000.0;
}

// Registers one iteration of fn on each part of the default bench, for
// figures that come from the simulated clock and so are the same every run.
#define PERF_ON_EACH_PART(fn)                                                                                          \
    BENCHMARK_CAPTURE(fn, byte_64, perf::kByte64)->Iterations(1)->Unit(benchmark::kMillisecond);                       \
    BENCHMARK_CAPTURE(fn, eecd_64, perf::kEecd64)->Iterations(1)->Unit(benchmark::kMillisecond);                       \
    BENCHMARK_CAPTURE(fn, eecd_256, perf::kEecd256)->Iterations(1)->Unit(benchmark::kMillisecond)

// Marks the benchmark failed; main() returns non-zero when any did.
void fail(benchmark::State &state, const std::string &why);
bool any_failed();

// Counters and label of a whole-part read measured against the image write:
// the read's and the write's bus time and the read's share of it.
void report_read_share(benchmark::State &state, double read_us, double write_us);

}  // namespace perf
