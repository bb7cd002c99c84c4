// A whole macstamp-sim run stopped from outside in the middle of the image
// write. The run's waveform capture goes into a pipe that the test reads:
// when the test stops reading, the run stalls in the middle of the write, and
// the signal is sent at that known point of its progress.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/machine.h"
#include "support/argv.h"
#include "support/cli.h"
#include "support/expected.h"
#include "support/machine_doc.h"
#include "support/param_names.h"

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

// Reads from fd until `until` bytes in all (or end of file); false on timeout.
bool ReadTrace(int fd, size_t until, std::string &got, Clock::time_point deadline)
{
    char buf[8192];
    while (got.size() < until) {
        if (Clock::now() > deadline) return false;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        ssize_t n = read(fd, buf, sizeof buf);
        if (n == 0) return true;
        if (n < 0) return errno == EAGAIN || errno == EINTR ? true : false;
        got.append(buf, static_cast<size_t>(n));
    }
    return true;
}

struct SimStopCase {
    const char *name;
    int adapter;
    int sig;
};

class SimStopTest : public ::testing::TestWithParam<SimStopCase> {};

TEST_P(SimStopTest, PartHoldsTheWordsWrittenAndIsLeftSafe)
{
    static const char *const eep[] = {"82559-64.eep", "82540em-64.eep", "82546eb-256.eep"};
    const SimStopCase &c = GetParam();
    const std::string dir = test::temp_dir();
    const std::string machine = test::write_file(dir + "/bench.json", sim::Machine::default_bench().dump(2));
    const std::string fifo = dir + "/trace.vcd", log = dir + "/bus.log";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const json before = json::parse(test::read_file(machine));
    const test::Words old = test::EepromWords(before, static_cast<size_t>(c.adapter));

    int in[2];
    ASSERT_EQ(pipe(in), 0);
    const std::string out = dir + "/out", err = dir + "/err";
    std::vector<std::string> args = {"--machine", machine,
                                     "--trace",   fifo,
                                     "--bus-log", log,
                                     "-a",        std::to_string(c.adapter),
                                     "-i",        std::string(MACSTAMP_SOURCE_DIR) + "/examples/" + eep[c.adapter]};
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
        dup2(open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
        close(in[0]);
        close(in[1]);
        test::ExecProgram(MACSTAMP_SIM_PATH, args);
    }
    close(in[0]);
    const std::string mac = test::kMac + "\n";
    ASSERT_EQ(write(in[1], mac.data(), mac.size()), static_cast<ssize_t>(mac.size()));
    close(in[1]);

    const auto deadline = Clock::now() + std::chrono::seconds(60);
    int trace = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(trace, 0);
    // The smallest pipe buffer: once the test stops reading, the run gets at
    // most this and its own output buffer further before it stalls.
    fcntl(trace, F_SETPIPE_SZ, 4096);
    // A whole run writes some 75 kB (64 words) or 320 kB (256 words) of
    // trace, about two thirds of it during the write. A quarter in, the run
    // is well inside the write, a few words beyond what was read.
    const size_t words = old.size();
    std::string vcd;
    EXPECT_TRUE(ReadTrace(trace, words == 256 ? 80'000 : 20'000, vcd, deadline));
    kill(pid, c.sig);
    EXPECT_TRUE(ReadTrace(trace, SIZE_MAX, vcd, deadline));
    close(trace);

    int wstatus = 0;
    while (waitpid(pid, &wstatus, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &wstatus, 0);
            FAIL() << "the run did not end";
        }
        usleep(10'000);
    }
    ASSERT_TRUE(WIFEXITED(wstatus));
    EXPECT_EQ(WEXITSTATUS(wstatus), 128 + c.sig);

    const std::string message = test::read_file(err);
    std::smatch m;
    const std::regex line("macstamp: interrupted after word ([0-9]+) of " + std::to_string(words) +
                          " was written; the EEPROM holds a partial image: program it again\n");
    ASSERT_TRUE(std::regex_match(message, m, line)) << message;
    const size_t k = std::stoul(m[1]);
    RecordProperty("stopped_after_words", static_cast<int>(k));
    ASSERT_GT(k, 0u);
    ASSERT_LT(k, words);

    // The machine file keeps what the part holds: the first k words new.
    uint16_t file[256] = {};
    {
        std::string text = test::read_file(std::string(MACSTAMP_SOURCE_DIR) + "/examples/" + eep[c.adapter]);
        size_t at = 0;
        for (size_t i = 0; i < words; ++i) {
            size_t used = 0;
            file[i] = static_cast<uint16_t>(std::stoul(text.substr(at), &used, 16));
            at += used;
        }
    }
    const test::Words image = test::Programmed(test::Words(file, file + 256), words);
    const test::Words after = test::SavedWords(machine, static_cast<size_t>(c.adapter));
    for (size_t i = 0; i < words; ++i) ASSERT_EQ(after[i], i < k ? image[i] : old[i]) << "word " << i;

    // On the bus: word k - 1 was the last WRITE, its cycle ended, then EWDS.
    const std::string bus = test::read_file(log);
    const size_t ewds = bus.rfind("EWDS");
    ASSERT_NE(ewds, std::string::npos) << bus;
    char last[16];
    std::snprintf(last, sizeof last, "WRITE 0x%02zX", k - 1);
    EXPECT_NE(bus.rfind(last), std::string::npos);
    EXPECT_LT(bus.rfind(last), ewds);
    EXPECT_EQ(bus.find("WRITE", bus.rfind(last) + 1), std::string::npos) << "a word after the stop";
    EXPECT_NE(bus.rfind("STATUS ready"), std::string::npos);
    // The request bit's last value in the capture is 0 (EECD adapters).
    if (c.adapter != 0) {
        const std::string req = c.adapter == 1 ? ")" : "/";
        const size_t set = vcd.rfind("\n1" + req + "\n"), clear = vcd.rfind("\n0" + req + "\n");
        EXPECT_NE(clear, std::string::npos);
        EXPECT_GT(clear, set == std::string::npos ? 0 : set);
    }
}

INSTANTIATE_TEST_SUITE_P(Flavours, SimStopTest,
                         ::testing::Values(SimStopCase{"ByteSigint", 0, SIGINT}, SimStopCase{"EecdSigterm", 1, SIGTERM},
                                           SimStopCase{"Eecd256Sigint", 2, SIGINT}),
                         test::ByName());

}  // namespace
