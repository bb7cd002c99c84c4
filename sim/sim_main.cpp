// macstamp-sim: the tool's core on the simulated bench PC.
//   macstamp-sim [--machine FILE] [--trace FILE.vcd] [--bus-log FILE] [--strict-timing]
//                <options of the tool>
// Leading simulator options are taken here; everything from the first other
// argument on goes to the tool unchanged.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "run/run.h"
#include "sim/bus_view.h"
#include "sim/machine.h"
#include "sim/machine_file.h"

namespace {

constexpr int kSimFailed = 255;

struct SimOptions {
    std::string machine;  // machine file; empty for the built-in bench
    sim::BusViewOptions bus;
};

struct SimOption {
    const char *name;
    std::string SimOptions::*value;  // options that take a value
    const char *what;                // the value, as named in an error
    bool sim::BusViewOptions::*flag = nullptr;
    std::string sim::BusViewOptions::*bus_value = nullptr;
};

const SimOption kSimOptions[] = {
    {"--machine", &SimOptions::machine, "a file name"},
    {"--trace", nullptr, "a file name", nullptr, &sim::BusViewOptions::trace},
    {"--bus-log", nullptr, "a file name", nullptr, &sim::BusViewOptions::bus_log},
    {"--strict-timing", nullptr, nullptr, &sim::BusViewOptions::strict_timing},
};

// Consumes the leading simulator options; returns the index of the first
// argument for the tool, or -1 after printing why the options are refused.
int parse_sim_options(int argc, char *argv[], SimOptions &opts)
{
    int i = 1;
    while (i < argc) {
        const SimOption *opt = nullptr;
        for (const SimOption &o : kSimOptions)
            if (std::strcmp(argv[i], o.name) == 0) opt = &o;
        if (opt == nullptr) break;
        if (opt->flag != nullptr) {
            opts.bus.*(opt->flag) = true;
            ++i;
            continue;
        }
        if (i + 1 >= argc || argv[i + 1][0] == '\0') {
            std::fprintf(stderr, "macstamp-sim: %s needs %s\n", opt->name, opt->what);
            return -1;
        }
        if (opt->value != nullptr) opts.*(opt->value) = argv[i + 1];
        else opts.bus.*(opt->bus_value) = argv[i + 1];
        i += 2;
    }
    return i;
}

std::vector<std::vector<uint16_t>> eeprom_contents(sim::Machine &m)
{
    std::vector<std::vector<uint16_t>> all;
    for (size_t i = 0; i < m.function_count(); ++i) {
        const sim::Eeprom93 *part = m.eeprom(i);
        all.push_back(part != nullptr ? part->words() : std::vector<uint16_t>{});
    }
    return all;
}

}  // namespace

int main(int argc, char *argv[])
{
    SimOptions opts;
    int first = parse_sim_options(argc, argv, opts);
    if (first < 0) return kSimFailed;

    const bool has_file = !opts.machine.empty();
    const char *name = has_file ? opts.machine.c_str() : "default bench";
    nlohmann::json doc;
    bool created = false;
    std::string error;
    if (has_file) {
        switch (sim::read_machine_file(opts.machine, doc, error)) {
        case sim::FileRead::Loaded: break;
        case sim::FileRead::Missing:
            doc = sim::Machine::default_bench();
            created = true;
            break;
        case sim::FileRead::Failed:
            std::fprintf(stderr, "macstamp-sim: %s: %s\n", name, error.c_str());
            return kSimFailed;
        }
    } else {
        doc = sim::Machine::default_bench();
    }
    std::unique_ptr<sim::Machine> machine = sim::Machine::from_json(doc, error);
    if (!machine) {
        std::fprintf(stderr, "macstamp-sim: %s: %s\n", name, error.c_str());
        return kSimFailed;
    }
    auto before = eeprom_contents(*machine);

    std::vector<char *> args{argv[0]};
    args.insert(args.end(), argv + first, argv + argc);
    args.push_back(nullptr);
    sim::BusView bus;
    if (!bus.start(*machine, opts.bus, error)) {
        std::fprintf(stderr, "macstamp-sim: %s\n", error.c_str());
        return kSimFailed;
    }
    sim::attach(machine.get());
    int status = macstamp_main(static_cast<int>(args.size() - 1), args.data());
    sim::attach(nullptr);
    std::fflush(stdout);
    if (!bus.finish(*machine, error)) {
        std::fprintf(stderr, "macstamp-sim: %s\n", error.c_str());
        status = kSimFailed;
    }
    // The run completes as the tool ran it; a broken timing rule fails it after.
    if (opts.bus.strict_timing) {
        const std::string violation = bus.first_violation(*machine);
        if (!violation.empty()) {
            std::fprintf(stderr, "macstamp-sim: timing violation: %s\n", violation.c_str());
            status = kSimFailed;
        }
    }

    // Like the real parts, the EEPROMs keep what was written into them.
    if (has_file && (created || eeprom_contents(*machine) != before)) {
        if (!sim::write_machine_file(opts.machine, machine->to_json(), error)) {
            std::fprintf(stderr, "macstamp-sim: %s: %s\n", name, error.c_str());
            return kSimFailed;
        }
    }
    return status;
}
