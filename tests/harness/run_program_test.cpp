// Children started from several threads at once, as the station races do.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/cli.h"

namespace {

// A child started while another run still feeds its input must not hold that
// input open: the first child would never read the end of it, and would wait
// at its next prompt until the second one ends.
TEST(RunProgram, ChildStartedMeanwhileLeavesTheOtherRunsInputToIt)
{
    // More than a pipe holds, read only after a while: the harness is still
    // writing it when the second child starts.
    const std::string input(1 << 20, 'x');
    test::RunResult reader, sleeper;
    std::thread first([&] { reader = test::run_program("/bin/sh", {"-c", "sleep 1; wc -c"}, input, 4); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::thread second([&] { sleeper = test::run_program("/bin/sh", {"-c", "sleep 6"}, "", 30); });
    first.join();
    second.join();
    EXPECT_FALSE(reader.timed_out) << "the reader waited for the end of its input while the other child lived";
    EXPECT_EQ(reader.status, 0);
    EXPECT_EQ(reader.out, std::to_string(input.size()) + "\n");
    EXPECT_EQ(sleeper.status, 0);
}

}  // namespace
