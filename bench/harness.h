// What every benchmark needs to run the core in-process on the simulated
// bench: a fresh machine, the program-wide settings as at process start, the
// console wired to a file and to /dev/null, and a record of failures so the
// binary's exit status shows them.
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

// Standard input from a file holding `input`, standard output to /dev/null,
// both restored on destruction. rewind() makes the input new again.
class Console {
public:
    explicit Console(const std::string &input);
    ~Console();
    Console(const Console &) = delete;
    Console &operator=(const Console &) = delete;
    void rewind();
    bool ok() const { return ok_; }

private:
    int saved_in_ = -1, saved_out_ = -1;
    std::string path_;
    bool ok_ = false;
};

// Marks the benchmark failed; main() returns non-zero when any did.
void fail(benchmark::State &state, const std::string &why);
bool any_failed();

// Counters and label of a whole-part read measured against the image write:
// the read's and the write's bus time and the read's share of it.
void report_read_share(benchmark::State &state, double read_us, double write_us);

}  // namespace perf
