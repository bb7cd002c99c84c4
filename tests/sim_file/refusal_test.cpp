// Runs refused before anything runs, because they would lose or hang on a
// file: one stderr line, status 255, nothing on stdout, no file touched.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "sim/machine.h"
#include "support/cli.h"
#include "support/expected.h"

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

struct Refusal {
    const char *name;
    // Prepares dir; returns the arguments and the stderr line after "macstamp-sim: ".
    std::function<std::pair<std::vector<std::string>, std::string>(const std::string &dir)> setup;
};

std::string bench(const std::string &dir)
{
    return test::write_file(dir + "/bench.json", sim::Machine::default_bench().dump(2));
}

TEST(SimRefusal, FilesThatWouldBeLostOrHangAreRefusedBeforeTheRun)
{
    const Refusal cases[] = {
        {"fifo",
         [](const std::string &d) {
             mkfifo((d + "/pipe").c_str(), 0600);
             return std::pair{std::vector<std::string>{"--machine", d + "/pipe", "-a", "0", "-d"},
                              d + "/pipe: not a regular file"};
         }},
        {"device",
         [](const std::string &) {
             return std::pair{std::vector<std::string>{"--machine", "/dev/zero", "-a", "0", "-d"},
                              std::string("/dev/zero: not a regular file")};
         }},
        {"over 16 MiB",
         [](const std::string &d) {
             std::string f = bench(d);
             fs::resize_file(f, (16u << 20) + 1);
             return std::pair{std::vector<std::string>{"--machine", f, "-a", "0", "-d"}, f + ": larger than 16 MiB"};
         }},
        {"missing directory",
         [](const std::string &d) {
             return std::pair{
                 std::vector<std::string>{"--machine", d + "/gone/bench.json", "-a", "0", "-i", test::kExampleEep64},
                 d + "/gone/bench.json: cannot create: No such file or directory"};
         }},
        {"trace over the machine file",
         [](const std::string &d) {
             std::string f = bench(d);
             return std::pair{std::vector<std::string>{"--machine", f, "--trace", f, "-a", "0", "-d"},
                              "--trace " + f + " is the machine file"};
         }},
        {"bus log over the symlink's target",
         [](const std::string &d) {
             std::string f = bench(d);
             fs::create_symlink(f, d + "/link.json");
             return std::pair{std::vector<std::string>{"--machine", d + "/link.json", "--bus-log", d + "/./bench.json",
                                                       "-a", "0", "-d"},
                              "--bus-log " + d + "/./bench.json is the machine file"};
         }},
        {"trace over the EEP file",
         [](const std::string &d) {
             std::string eep = test::write_file(d + "/card.eep", test::read_file(test::kExampleEep64));
             return std::pair{std::vector<std::string>{"--trace", eep, "-a", "0", "-I", eep},
                              "--trace " + eep + " is the EEP file of -i"};
         }},
        // The ledger and the files SQLite keeps beside it: a log written there
        // would empty the guard before the run and overwrite it after.
        {"trace over the ledger file",
         [](const std::string &d) {
             std::string l = test::write_file(d + "/ledger.db", "the ledger's pages");
             return std::pair{std::vector<std::string>{"--trace", d + "/./ledger.db", "--LEDGER", "sqlite:" + l, "-a",
                                                       "0", "-i", test::kExampleEep64},
                              "--trace " + d + "/./ledger.db is the ledger file"};
         }},
        {"bus log over the ledger's wal file",
         [](const std::string &d) {
             std::string l = test::write_file(d + "/ledger.db", "the ledger's pages");
             return std::pair{
                 std::vector<std::string>{"--bus-log", l + "-wal", "-a", "0", "--ledger", l, "-i", test::kExampleEep64},
                 "--bus-log " + l + "-wal is the ledger's wal file"};
         }},
        {"trace over the ledger's shm file",
         [](const std::string &d) {
             std::string l = test::write_file(d + "/ledger.db", "the ledger's pages");
             test::write_file(l + "-shm", "the ledger's index");
             fs::create_symlink(l + "-shm", d + "/index");
             return std::pair{std::vector<std::string>{"--trace", d + "/index", "-a", "0", "--ledger", l, "-d"},
                              "--trace " + d + "/index is the ledger's shm file"};
         }},
        {"bus log over the ledger's journal",
         [](const std::string &d) {
             std::string l = d + "/ledger.db";
             return std::pair{std::vector<std::string>{"--bus-log", l + "-journal", "-a", "0", "--ledger", l, "-d"},
                              "--bus-log " + l + "-journal is the ledger's journal file"};
         }},
        {"bus log over the trace",
         [](const std::string &d) {
             return std::pair{std::vector<std::string>{"--trace", d + "/bus", "--bus-log",
                                                       d + "/../" + fs::path(d).filename().string() + "/bus", "-a", "0",
                                                       "-d"},
                              "--bus-log " + d + "/../" + fs::path(d).filename().string() + "/bus is the --trace file"};
         }},
    };
    for (const Refusal &c : cases) {
        SCOPED_TRACE(c.name);
        std::string dir = test::temp_dir();
        auto [args, message] = c.setup(dir);
        std::string before;
        for (const auto &e : fs::directory_iterator(dir))
            if (e.is_regular_file()) before += e.path().string() + "\n" + test::read_file(e.path()) + "\n";

        test::RunResult r = test::run_program(MACSTAMP_SIM_PATH, args, "", 10);
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, "macstamp-sim: " + message + "\n");
        EXPECT_EQ(r.out, "");

        std::string after;
        for (const auto &e : fs::directory_iterator(dir))
            if (e.is_regular_file()) after += e.path().string() + "\n" + test::read_file(e.path()) + "\n";
        EXPECT_EQ(after, before);
    }
}

TEST(SimRefusal, ControlCharactersFromTheFileAreShownEscaped)
{
    std::string file =
        test::write_file(test::temp_dir() + "/bench.json", R"({"functions": [], "\u001b]2;owned\u0007\u009b": 1})");
    test::RunResult r = test::run_sim({"--machine", file, "-a", "0", "-d"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "macstamp-sim: " + file + ": (document).\\x1B]2;owned\\x07\\xC2\\x9B: unknown field\n");
}

}  // namespace
