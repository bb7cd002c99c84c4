// macstamp-sim: the tool's core on the simulated bench PC.
//   macstamp-sim [--machine FILE] [--trace FILE.vcd] [--bus-log FILE] [--strict-timing]
//                <options of the tool>
// Leading simulator options are taken here; everything from the first other
// argument on goes to the tool unchanged.
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ledger/location.h"
#include "run/run.h"
#include "settings/version.h"
#include "sim/bus_view.h"
#include "sim/held_file.h"
#include "sim/held_signals.h"
#include "sim/machine.h"
#include "sim/machine_file.h"
#include "sim/output_clash.h"
#include "text/printable.h"

namespace {

constexpr int kSimFailed = 255;

// Every line the simulator itself writes to stderr.
void complain(const std::string &text) { std::fprintf(stderr, "macstamp-sim: %s\n", text::Printable(text).c_str()); }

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
            complain(std::string(opt->name) + " needs " + opt->what);
            return -1;
        }
        if (opt->value != nullptr)
            opts.*(opt->value) = argv[i + 1];
        else
            opts.bus.*(opt->bus_value) = argv[i + 1];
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

// The files this run must not write over: the machine file (also the file its
// symlink names), the EEP file of each "-i" among the tool's arguments, and
// the ledger file of "--ledger" with the files SQLite keeps beside it. The
// tool compares options ignoring case, and a value after anything spelt "-i"
// or "--ledger" is counted, which can only refuse more, never less.
std::vector<sim::NamedFile> kept_files(const SimOptions &opts, int argc, char *argv[], int first)
{
    std::vector<sim::NamedFile> kept;
    if (!opts.machine.empty()) {
        kept.push_back({"the machine file", opts.machine});
        std::string target;
        if (sim::resolve_symlinks(opts.machine, target) && target != opts.machine)
            kept.push_back({"the machine file", target});
    }
    for (int i = first; i + 1 < argc; ++i)
        if (argv[i][0] == '-' && (argv[i][1] == 'i' || argv[i][1] == 'I') && argv[i][2] == '\0')
            kept.push_back({"the EEP file of -i", argv[i + 1]});
    for (int i = first; i + 1 < argc; ++i) {
        if (strcasecmp(argv[i], "--ledger") != 0) continue;
        const ledger::Location where = ledger::ParseLocation(argv[i + 1]);
        if (where.kind != ledger::Location::Kind::Sqlite || where.target.empty()) continue;
        kept.push_back({"the ledger file", where.target});
        for (const char *beside : {"-wal", "-shm", "-journal"})
            kept.push_back({std::string("the ledger's ") + (beside + 1) + " file", where.target + beside});
    }
    return kept;
}

}  // namespace

int main(int argc, char *argv[])
{
    if (AsksForVersion(argc, argv)) return PrintVersion("macstamp-sim");
    SimOptions opts;
    int first = parse_sim_options(argc, argv, opts);
    if (first < 0) return kSimFailed;

    std::vector<sim::NamedFile> outputs;
    if (!opts.bus.trace.empty()) outputs.push_back({"--trace", opts.bus.trace});
    if (!opts.bus.bus_log.empty()) outputs.push_back({"--bus-log", opts.bus.bus_log});
    const std::string clash = sim::output_clash(outputs, kept_files(opts, argc, argv, first));
    if (!clash.empty()) {
        complain(clash);
        return kSimFailed;
    }

    const bool has_file = !opts.machine.empty();
    const std::string name = has_file ? opts.machine : "default bench";
    nlohmann::json doc = sim::Machine::default_bench();
    std::string error;
    // Held from before the file is read until after it is saved.
    std::unique_ptr<sim::HeldFile> held;
    if (has_file) {
        auto say_waiting = [&name] { complain("waiting for " + name + ", used by another run"); };
        held = sim::HeldFile::open(opts.machine, sim::format_machine_file(doc), say_waiting, error);
        if (!held || !sim::parse_machine_text(held->text(), doc, error)) {
            complain(name + ": " + error);
            return kSimFailed;
        }
    }
    std::unique_ptr<sim::Machine> machine = sim::Machine::from_json(doc, error);
    if (!machine) {
        complain(name + ": " + error);
        return kSimFailed;
    }
    auto before = eeprom_contents(*machine);

    std::vector<char *> args{argv[0]};
    args.insert(args.end(), argv + first, argv + argc);
    args.push_back(nullptr);
    sim::BusView bus;
    if (!bus.start(*machine, opts.bus, error)) {
        complain(error);
        return kSimFailed;
    }
    sim::attach(machine.get());
    int status = macstamp_main(static_cast<int>(args.size() - 1), args.data());
    sim::attach(nullptr);

    // However the tool ended (done, failed, or stopped by a signal), the parts
    // keep what reached them, as real EEPROMs do, and the logs show the bus
    // up to that moment.
    sim::HeldSignals hold;
    std::fflush(stdout);
    if (!bus.finish(*machine, error)) {
        complain(error);
        status = kSimFailed;
    }
    // The run completes as the tool ran it; a broken timing rule fails it after.
    if (opts.bus.strict_timing) {
        const std::string violation = bus.first_violation(*machine);
        if (!violation.empty()) {
            complain("timing violation: " + violation);
            status = kSimFailed;
        }
    }
    if (has_file && eeprom_contents(*machine) != before) {
        if (!sim::write_machine_file(held->target(), machine->to_json(), error)) {
            complain(name + ": " + error);
            return kSimFailed;
        }
    }
    return status;
}
