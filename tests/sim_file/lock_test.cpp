// Two runs on one machine file: the second waits for the first, says so once,
// and starts from what the first saved, so neither run's programming is lost.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

#include "sim/machine.h"
#include "sim_file/child.h"
#include "support/cli.h"

namespace {

using nlohmann::json;

const std::string kExamples = std::string(MACSTAMP_SOURCE_DIR) + "/examples/";

TEST(MachineFileLock, SecondRunWaitsAndBothKeepTheirProgramming)
{
    std::string file = test::write_file(test::temp_dir() + "/bench.json", sim::Machine::default_bench().dump(2));
    // The first run holds the file from its start; at the MAC prompt it is
    // plainly in the middle of its run.
    simfile::Child first({"--machine", file, "-a", "0", "-i", kExamples + "82559-64.eep"});
    ASSERT_TRUE(first.await_out("Please scan MAC")) << first.out() << first.err();
    simfile::Child second({"--machine", file, "-a", "1", "-i", kExamples + "82540em-64.eep"});
    ASSERT_TRUE(second.await_err("macstamp-sim: waiting for " + file + ", used by another run\n")) << second.err();
    EXPECT_EQ(second.out(), "");  // nothing of the tool runs while it waits

    second.type("080B0C0D0E02\n");
    first.type("080B0C0D0E01\n");
    EXPECT_EQ(first.finish(), 0) << first.err();
    EXPECT_EQ(second.finish(), 0) << second.err();
    EXPECT_EQ(first.err(), "");
    EXPECT_EQ(second.err(), "macstamp-sim: waiting for " + file + ", used by another run\n");

    json saved = json::parse(test::read_file(file));
    EXPECT_EQ(saved["functions"][0]["eeprom"]["data"][2], "0x010E");
    EXPECT_EQ(saved["functions"][1]["eeprom"]["data"][2], "0x020E");
}

}  // namespace
