// Children started from several threads at once, as the station races do.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/cli.h"

namespace {

bool WaitForFile(const std::string &path)
{
    struct stat st {};
    for (int i = 0; i < 2000; ++i) {
        if (::stat(path.c_str(), &st) == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// A shell command that waits until the file exists.
std::string AwaitFile(const std::string &path) { return "while [ ! -e '" + path + "' ]; do sleep 0.01; done"; }

// A child started while another run still feeds its input must not hold that
// input open: the first child would never read the end of it, and would wait
// at its next prompt until the second one ends.
TEST(RunProgram, ChildStartedMeanwhileLeavesTheOtherRunsInputToIt)
{
    // More than a pipe holds, and the first child reads none of it until the
    // second one has started: the harness is still writing it meanwhile. The
    // second child lives until the first one has ended.
    const std::string dir = test::temp_dir();
    const std::string input(1 << 20, 'x');
    test::RunResult reader, other;
    std::thread first([&] {
        reader = test::run_program(
            "/bin/sh", {"-c", "touch '" + dir + "/first'; " + AwaitFile(dir + "/go") + "; wc -c"}, input, 5);
    });
    const bool first_started = WaitForFile(dir + "/first");
    std::thread second([&] {
        other = test::run_program("/bin/sh", {"-c", "touch '" + dir + "/second'; " + AwaitFile(dir + "/done")}, "", 30);
    });
    const bool second_started = WaitForFile(dir + "/second");
    test::write_file(dir + "/go", "");
    first.join();
    test::write_file(dir + "/done", "");
    second.join();
    ASSERT_TRUE(first_started && second_started);
    EXPECT_FALSE(reader.timed_out) << "the reader waited for the end of its input while the other child lived";
    EXPECT_EQ(reader.status, 0);
    EXPECT_EQ(reader.out, std::to_string(input.size()) + "\n");
    EXPECT_EQ(other.status, 0);
}

}  // namespace
