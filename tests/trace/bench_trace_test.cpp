// Whole macstamp-sim runs on the default bench with the bus view on: the
// programming run's commands in the bus log, no timing violations in
// programming or dump, a VCD that replays into the same commands, and
// sigrok-cli reading that VCD.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/bus_log.h"
#include "sim/bus_trace.h"
#include "sim/bus_view.h"
#include "sim/machine.h"
#include "support/machine_doc.h"
#include "support/param_names.h"
#include "tests/support/cli.h"

namespace {

struct Flavour {
    const char *name;
    unsigned adapter;
    const char *eep;
    bool eecd;
};

void PrintTo(const Flavour &f, std::ostream *os) { *os << f.name; }

const Flavour kFlavours[] = {
    {"byte_register", 0, "82559-64.eep", false},
    {"eecd", 1, "82540em-64.eep", true},
};

// The entries of one adapter, without the time column.
std::vector<std::string> entries_of(const std::string &log, unsigned adapter)
{
    const std::string tag = "  adapter " + std::to_string(adapter) + "  ";
    std::vector<std::string> out;
    std::istringstream in(log);
    for (std::string l; std::getline(in, l);) {
        const size_t at = l.find(tag);
        if (at != std::string::npos) out.push_back(l.substr(at + tag.size()));
    }
    return out;
}

size_t count_with(const std::vector<std::string> &entries, const std::string &prefix)
{
    size_t n = 0;
    for (const auto &e : entries) n += e.starts_with(prefix);
    return n;
}

std::string hex(unsigned v, int digits)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%0*X", digits, v);
    return buf;
}

// A VCD as (time in ns, wire name, value) changes, in file order.
struct Change {
    uint64_t t_ns;
    std::string wire;
    bool value;
};

std::vector<Change> read_vcd(const std::string &text)
{
    std::map<std::string, std::string> names;
    std::vector<Change> out;
    std::istringstream in(text);
    uint64_t unit_ns = 1, t = 0;
    bool body = false;
    for (std::string l; std::getline(in, l);) {
        std::istringstream words(l);
        std::string first;
        words >> first;
        if (first == "$timescale") {
            std::string n, unit;
            words >> n >> unit;
            unit_ns = std::stoull(n) * (unit == "us" ? 1000 : unit == "ms" ? 1000000 : 1);
        } else if (first == "$var") {
            std::string type, width, id, name;
            words >> type >> width >> id >> name;
            names[id] = name;
        } else if (first == "$enddefinitions") {
            body = true;
        } else if (body && !first.empty() && first[0] == '#') {
            t = std::stoull(first.substr(1)) * unit_ns;
        } else if (body && !first.empty() && (first[0] == '0' || first[0] == '1')) {
            out.push_back({t, names.at(first.substr(1)), first[0] == '1'});
        }
    }
    return out;
}

class BenchTrace : public testing::TestWithParam<Flavour> {
protected:
    void SetUp() override
    {
        dir = test::temp_dir();
        machine = dir + "/bench.json";  // missing: created from the default bench
    }
    std::string dir, machine;
};

TEST_P(BenchTrace, ProgrammingLogsEwenEachWordThenEwdsWithinTiming)
{
    const Flavour &f = GetParam();
    const std::string log = dir + "/bus.log", vcd = dir + "/bus.vcd";
    const std::string eep = std::string(MACSTAMP_SOURCE_DIR) + "/examples/" + f.eep;
    const auto r = test::run_sim({"--machine", machine, "--trace", vcd, "--bus-log", log, "--strict-timing", "-i", eep,
                                  "-a", std::to_string(f.adapter)},
                                 "003048A1B2C3\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("timing violation"), std::string::npos) << r.err;

    const auto entries = entries_of(test::read_file(log), f.adapter);
    // The commands that change the part, in order.
    std::vector<std::string> programming;
    for (const auto &e : entries)
        if (e == "EWEN" || e == "EWDS" || e.starts_with("WRITE") || e.starts_with("ERA") || e.starts_with("WRAL"))
            programming.push_back(e);
    const auto words = test::SavedWords(machine, f.adapter);
    ASSERT_EQ(words.size(), 64u);
    std::vector<std::string> expected{"EWEN"};
    for (unsigned a = 0; a < words.size(); ++a)
        expected.push_back("WRITE " + hex(a, 2) + " = " + hex(words[a], 4) + "  busy 3.000 ms");
    expected.push_back("EWDS");
    EXPECT_EQ(programming, expected);
    // The scanned MAC address, low byte first in each word.
    EXPECT_EQ(words[0], 0x3000u);
    EXPECT_EQ(words[1], 0xA148u);
    EXPECT_EQ(words[2], 0xC3B2u);
    EXPECT_EQ(count_with(entries, "TIMING"), 0u);
    EXPECT_EQ(count_with(entries, "MALFORMED"), 0u);
    EXPECT_EQ(count_with(entries, "REFUSED"), 0u);
}

TEST_P(BenchTrace, DumpReadsEveryWordWithinTiming)
{
    const Flavour &f = GetParam();
    const std::string log = dir + "/bus.log";
    const auto r = test::run_sim(
        {"--machine", machine, "--bus-log", log, "--strict-timing", "-d", "-a", std::to_string(f.adapter)});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto entries = entries_of(test::read_file(log), f.adapter);
    // The dump reads the words in order (a size probe may come first).
    std::vector<std::string> reads;
    for (const auto &e : entries)
        if (e.starts_with("READ ")) reads.push_back(e.substr(0, 9));
    ASSERT_GE(reads.size(), 64u);
    for (unsigned a = 0; a < 64; ++a) EXPECT_EQ(reads[reads.size() - 64 + a], "READ " + hex(a, 2));
    EXPECT_EQ(count_with(entries, "TIMING"), 0u);
    EXPECT_EQ(count_with(entries, "MALFORMED"), 0u);
}

// Replaying the captured CS/SK/DI into a fresh part gives the same commands as
// the bus log, and the captured DO is what that part drives at every change,
// the end of each write cycle included.
TEST_P(BenchTrace, TraceReplaysIntoTheLoggedCommands)
{
    const Flavour &f = GetParam();
    const std::string log = dir + "/bus.log", vcd = dir + "/bus.vcd";
    const std::string eep = std::string(MACSTAMP_SOURCE_DIR) + "/examples/" + f.eep;
    const auto r = test::run_sim(
        {"--machine", machine, "--trace", vcd, "--bus-log", log, "-i", eep, "-a", std::to_string(f.adapter)},
        "003048A1B2C3\n");
    ASSERT_EQ(r.status, 0) << r.err;

    std::string error;
    auto bench = sim::Machine::from_json(sim::Machine::default_bench(), error);
    ASSERT_TRUE(bench) << error;
    const sim::Eeprom93 *original = nullptr;
    for (const auto &a : sim::bench_adapters(*bench))
        if (a.number == f.adapter) original = a.part;
    ASSERT_NE(original, nullptr);
    sim::Eeprom93 part(original->size(), original->write_cycle_us);
    part.words() = original->words();

    const std::string n = std::to_string(f.adapter);
    bool cs = false, sk = false, di = false, dout = true;
    bool req_seen = false, gnt_seen = false;
    const auto changes = read_vcd(test::read_file(vcd));
    ASSERT_FALSE(changes.empty());
    for (size_t i = 0; i < changes.size();) {
        const uint64_t t = changes[i].t_ns;
        if (t > 0) {
            ASSERT_EQ(part.data_out(t - 1), dout) << "DO before " << t << " ns";
        }
        bool pins = false;
        for (; i < changes.size() && changes[i].t_ns == t; ++i) {
            const Change &c = changes[i];
            if (c.wire == "CS" + n) cs = c.value, pins = true;
            if (c.wire == "SK" + n) sk = c.value, pins = true;
            if (c.wire == "DI" + n) di = c.value, pins = true;
            if (c.wire == "DO" + n) dout = c.value;
            if (c.wire == "REQ" + n) req_seen = true;
            if (c.wire == "GNT" + n) gnt_seen = true;
        }
        if (pins) part.drive(cs, sk, di, t);
        ASSERT_EQ(part.data_out(t), dout) << "DO at " << t << " ns";
    }
    EXPECT_EQ(req_seen, f.eecd);
    EXPECT_EQ(gnt_seen, f.eecd);
    EXPECT_EQ(entries_of(sim::format_bus_log({{f.adapter, &part}}), f.adapter),
              entries_of(test::read_file(log), f.adapter));
}

// sigrok-cli from the PATH, or empty.
std::string sigrok_cli()
{
    const char *path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "");
    for (std::string d; std::getline(dirs, d, ':');) {
        const std::filesystem::path p = std::filesystem::path(d) / "sigrok-cli";
        if (!d.empty() && std::filesystem::exists(p)) return p.string();
    }
    return {};
}

TEST_P(BenchTrace, SigrokLoadsTheTrace)
{
    const std::string sigrok = sigrok_cli();
    if (sigrok.empty()) GTEST_SKIP() << "sigrok-cli is not installed";
    const Flavour &f = GetParam();
    const std::string vcd = dir + "/bus.vcd";
    const auto r = test::run_sim({"--machine", machine, "--trace", vcd, "-d", "-a", std::to_string(f.adapter)});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto show = test::run_program(sigrok, {"-I", "vcd", "-i", vcd, "--show"});
    ASSERT_EQ(show.status, 0) << show.err;
    for (const char *wire : {"CS0", "SK0", "DI0", "DO0", "CS1", "SK1", "DI1", "DO1", "REQ1", "GNT1", "REQ2", "GNT2"})
        EXPECT_NE(show.out.find(std::string("- ") + wire + ":"), std::string::npos) << wire << "\n" << show.out;
    // The captured samples cover the run, not just the header.
    EXPECT_EQ(show.out.find("Logic sample count: 0\n"), std::string::npos) << show.out;
}

INSTANTIATE_TEST_SUITE_P(Flavours, BenchTrace, testing::ValuesIn(kFlavours), test::ByName());

// A bench whose machine file lists, out of bus order: an 82540EM at bus 1
// (no part fitted), a host bridge, an 82559 at 00:03.0, and two 82559s the
// scan never looks at, at function 1 of device 2 and on bus 24.
nlohmann::json UnscannedBench()
{
    test::PciFunction no_part = test::NicEecd(1, 0, 0x100E, 0x0000C001, 0, 0x18);
    no_part.words = 0;
    test::PciFunction bridge;
    bridge.device_id = 0x1237;
    test::PciFunction function_1 = test::Nic8255x(0, 2, 0x0000E101);
    function_1.function = 1;
    return test::MachineDoc(
        {no_part, bridge, test::Nic8255x(0, 3, 0x0000E001), function_1, test::Nic8255x(24, 0, 0x0000E201)});
}

// Adapters are numbered as the program's scan numbers them: in bus order,
// whatever the order of the machine file, and only the functions it looks at.
TEST(BenchAdapters, NumberedByTheScansRule)
{
    std::string error;
    auto m = sim::Machine::from_json(UnscannedBench(), error);
    ASSERT_TRUE(m) << error;
    const auto adapters = sim::bench_adapters(*m);
    ASSERT_EQ(adapters.size(), 2u);
    EXPECT_EQ(adapters[0].number, 0u);
    EXPECT_EQ(adapters[0].fn, 2u);
    EXPECT_FALSE(adapters[0].eecd);
    EXPECT_EQ(adapters[0].part, m->eeprom(2));
    EXPECT_EQ(adapters[1].number, 1u);
    EXPECT_EQ(adapters[1].fn, 0u);
    EXPECT_TRUE(adapters[1].eecd);
    EXPECT_EQ(adapters[1].part, nullptr);
}

// The bus log names the adapter the run was given: with controllers at
// function 1 and on bus 24 on the bench, -a 0 reads the part at 00:03.0 and
// is logged as adapter 0, and nothing is logged for the parts never scanned.
TEST(BenchAdapters, BusLogNamesTheAdapterOfTheRun)
{
    const std::string dir = test::temp_dir();
    const std::string bench = test::write_file(dir + "/bench.json", UnscannedBench().dump(2));
    const std::string log = dir + "/bus.log";
    const test::RunResult r = test::run_sim({"--machine", bench, "--bus-log", log, "-a", "0", "-d"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string text = test::read_file(log);
    const auto entries = entries_of(text, 0);
    EXPECT_GE(count_with(entries, "READ "), 64u) << text;
    EXPECT_EQ(text.find("  adapter 1  "), std::string::npos) << text;
    EXPECT_EQ(text.find("  adapter 2  "), std::string::npos) << text;
}

TEST(StrictTiming, FirstViolationNamesAdapterTimeAndRule)
{
    std::string error;
    auto bench = sim::Machine::from_json(sim::Machine::default_bench(), error);
    ASSERT_TRUE(bench) << error;
    sim::BusView view;
    EXPECT_EQ(view.first_violation(*bench), "");
    sim::Eeprom93 *part = nullptr;
    for (const auto &a : sim::bench_adapters(*bench))
        if (a.number == 1) part = a.part;
    ASSERT_NE(part, nullptr);
    // CS low for 100 ns, twice.
    part->drive(true, false, false, 1'000'000);
    part->drive(false, false, false, 2'000'000);
    part->drive(true, false, false, 2'000'100);
    part->drive(false, false, false, 3'000'000);
    part->drive(true, false, false, 3'000'100);
    EXPECT_EQ(view.first_violation(*bench),
              "adapter 1 at 2.000 ms: tCSL: CS low time 100 ns, minimum 250 ns, and 1 more");
}

}  // namespace
