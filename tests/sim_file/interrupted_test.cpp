// A macstamp-sim run stopped by a signal leaves what real hardware would: the
// parts keep the words written (so the machine file is saved), and the bus
// log and the trace show the run up to that moment, whole.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <signal.h>

#include <filesystem>
#include <string>

#include "sim/machine.h"
#include "sim_file/child.h"
#include "support/cli.h"

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

TEST(InterruptedSimRun, SavesWhatThePartsHoldAndClosesTheLogs)
{
    std::string dir = test::temp_dir();
    std::string file = test::write_file(dir + "/bench.json", sim::Machine::default_bench().dump(2));
    std::string vcd = dir + "/bus.vcd", log = dir + "/bus.log";
    // The 256-word part: programmed whole, then the dump pauses for a key,
    // and a supervisor ends the job there.
    simfile::Child run({"--machine", file, "--trace", vcd, "--bus-log", log, "-a", "2", "-i",
                        std::string(MACSTAMP_SOURCE_DIR) + "/examples/82546eb-256.eep", "-d"},
                       true);
    ASSERT_TRUE(run.await_out("Please scan MAC")) << run.out() << run.err();
    run.type("080B0C0D0E01\n");
    ASSERT_TRUE(run.await_out("Press any key")) << run.out() << run.err();
    run.signal(SIGTERM);
    EXPECT_EQ(run.finish(), 128 + SIGTERM);
    // The programming run ended whole, so the 82546EB's second port is named.
    EXPECT_EQ(run.err(), "macstamp: port B of this board answers to 08:0B:0C:0D:0E:00; check its label\n"
                         "macstamp: interrupted during the dump\n");

    json saved = json::parse(test::read_file(file));
    EXPECT_EQ(saved["functions"][2]["eeprom"]["data"][2], "0x010E");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 3);

    const std::string bus = test::read_file(log);
    EXPECT_NE(bus.find("WRITE 0x02 = 0x010E"), std::string::npos);
    EXPECT_NE(bus.find("EWDS"), std::string::npos);
    EXPECT_EQ(bus.back(), '\n');
    // A VCD ends with the time stamp of the end of the capture.
    const std::string trace = test::read_file(vcd);
    ASSERT_FALSE(trace.empty());
    size_t last_line = trace.rfind('\n', trace.size() - 2);
    EXPECT_EQ(trace[last_line + 1], '#') << trace.substr(last_line);
}

}  // namespace
