// The stuck_bit fault: the part takes every write with a healthy cycle, yet
// the worn cell keeps its value, in the dump and in the saved machine file.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

#include "sim/machine.h"
#include "support/cli.h"
#include "support/expected.h"

namespace {

using nlohmann::json;

json stuck(unsigned word, unsigned bit, unsigned value)
{
    return {{"stuck_bit", {{"word", word}, {"bit", bit}, {"value", value}}}};
}

// The default bench with adapter 0's part given faults.
std::string bench_with_faults(const json &faults)
{
    json doc = sim::Machine::default_bench();
    doc["functions"][0]["eeprom"]["faults"] = faults;
    return test::write_file(test::temp_dir() + "/bench.json", doc.dump(2));
}

// Row r of "The content after programming is:" / the dump, 8 words a row.
std::string dump_row(const std::string &out, unsigned row)
{
    size_t at = out.find("The content");
    for (unsigned i = 0; i <= row && at != std::string::npos; ++i) at = out.find('\n', at + 1);
    return at == std::string::npos ? "" : out.substr(at + 1, 40);
}

TEST(StuckBit, ProgrammedWordsKeepTheWornCellsValue)
{
    // Word 0x0C is 0x4D53 in the template, word 0x10 is 0x0000.
    std::string file = bench_with_faults(json::array({stuck(0x0C, 0, 0), stuck(0x10, 2, 1)}));
    test::RunResult r =
        test::run_sim({"--machine", file, "-a", "0", "-i", test::kExampleEep64, "-d"}, "00304812AB34\n");
    EXPECT_EQ(r.out.find("fail"), std::string::npos) << r.out;  // every write cycle looked healthy
    EXPECT_EQ(dump_row(r.out, 1), "5A3C 1E00 40A2 0001 4D52 0028 0000 0000 ");
    EXPECT_EQ(dump_row(r.out, 2), "0004 0000 0000 0000 0000 0000 0000 0000 ");

    json saved = json::parse(test::read_file(file));
    const json &data = saved["functions"][0]["eeprom"]["data"];
    EXPECT_EQ(data[0x0C], "0x4D52");
    EXPECT_EQ(data[0x10], "0x0004");
    EXPECT_EQ(saved["functions"][0]["eeprom"]["faults"][1], stuck(0x10, 2, 1));  // the fault stays in the file
}

TEST(StuckBit, ContentsLoadedFromTheFileShowTheStuckValue)
{
    std::string file = bench_with_faults(json::array({stuck(0, 15, 1)}));
    std::string before = test::read_file(file);
    test::RunResult r = test::run_sim({"--machine", file, "-a", "0", "-d"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dump_row(r.out, 0), "B000 0048 0100 0A03 0000 0201 4701 0000 ");
    EXPECT_EQ(test::read_file(file), before);  // a dump writes nothing
}

TEST(StuckBit, MalformedFaultIsRefusedNamingTheField)
{
    struct Case {
        json fault;
        const char *message;  // after "macstamp-sim: FILE: functions[0].eeprom.faults[0]"
    };
    const Case cases[] = {
        {stuck(64, 0, 0), ".stuck_bit.word: must be 0 to 63"},
        {stuck(0, 16, 0), ".stuck_bit.bit: must be 0 to 15"},
        {stuck(0, 0, 2), ".stuck_bit.value: must be 0 to 1"},
        {{{"stuck_bit", {{"word", 1}, {"bit", 1}}}}, ".stuck_bit.value: missing"},
        {{{"stuck_bit", {{"word", 1}, {"bit", 1}, {"value", 0}, {"mask", 1}}}}, ".stuck_bit.mask: unknown field"},
        {{{"stuck_bits", json::object()}}, ".stuck_bits: unknown field"},
        {json::object(), ".stuck_bit: missing"},
        {7, ": must be one of absent, never_busy, stuck_busy, no_grant or a stuck_bit object"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fault.dump());
        std::string file = bench_with_faults(json::array({c.fault}));
        test::RunResult r = test::run_sim({"--machine", file, "-a", "0", "-d"});
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, "macstamp-sim: " + file + ": functions[0].eeprom.faults[0]" + c.message + "\n");
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace
