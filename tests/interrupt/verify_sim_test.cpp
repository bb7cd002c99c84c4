// The read-back on the simulated bench, against parts with worn cells: the
// write cycles look healthy, only reading back shows that a word did not take.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "sim/machine.h"
#include "support/cli.h"
#include "support/expected.h"
#include "support/param_names.h"

namespace {

using nlohmann::json;

json Stuck(unsigned word, unsigned bit, unsigned value)
{
    return {{"stuck_bit", {{"word", word}, {"bit", bit}, {"value", value}}}};
}

struct WornCase {
    const char *name;
    int adapter;
    json faults;
    int status;
    std::string err;
};

class WornCellTest : public ::testing::TestWithParam<WornCase> {};

TEST_P(WornCellTest, ReadBackDecides)
{
    static const char *const eep[] = {"82559-64.eep", "82540em-64.eep", "82546eb-256.eep"};
    const WornCase &c = GetParam();
    json doc = sim::Machine::default_bench();
    doc["functions"][c.adapter]["eeprom"]["faults"] = c.faults;
    const std::string file = test::write_file(test::temp_dir() + "/bench.json", doc.dump(2));
    test::RunResult r = test::run_sim({"--machine", file, "-a", std::to_string(c.adapter), "-i",
                                       std::string(MACSTAMP_SOURCE_DIR) + "/examples/" + eep[c.adapter]},
                                      test::kMac + "\n");
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    // The console is that of a good write: no " Write fail!".
    EXPECT_EQ(r.out, test::kBanner + "\nPlease scan MAC for LAN " + std::to_string(c.adapter + 1) + ": \n");
}

// Word 0 is the MAC's first word, 0x3000; word 63 of the 82540EM template
// becomes the checksum 0xE072 with the test MAC.
INSTANTIATE_TEST_SUITE_P(
    Flavours, WornCellTest,
    ::testing::Values(
        WornCase{"ByteBitStuckHigh", 0, json::array({Stuck(0, 0, 1)}), 1,
                 "macstamp: verify failed: 1 words differ, first at word 0x00: read 0x3001, written 0x3000\n"},
        WornCase{"EecdTwoWornWords", 1, json::array({Stuck(63, 1, 0), Stuck(5, 15, 1)}), 1,
                 "macstamp: verify failed: 2 words differ, first at word 0x05: read 0xB021, written 0x3021\n"},
        WornCase{"Eecd256WordPastTheChecksum", 2, json::array({Stuck(200, 3, 0)}), 1,
                 "macstamp: verify failed: 1 words differ, first at word 0xC8: read 0xFFF7, written 0xFFFF\n"},
        // A worn cell that happens to hold the value written passes.
        WornCase{"StuckAtTheWrittenValue", 1, json::array({Stuck(0, 12, 1)}), 0, ""}),
    test::ByName());

}  // namespace
