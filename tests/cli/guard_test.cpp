// What a bench script relies on: a run that did not program or dump a board
// never ends with status 0, and misread, endless or unwritable streams never
// lead to a wrong board or a hung station.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "cli/texts.h"
#include "run/run.h"
#include "sim/machine.h"
#include "support/argv.h"
#include "support/cli.h"
#include "support/expected.h"
#include "support/in_process.h"
#include "support/machine_doc.h"

using test::PciFunction;

namespace {

const std::string kExamples = std::string(MACSTAMP_SOURCE_DIR) + "/examples/";
const std::string kRefusedWord = "macstamp: not a MAC address: expected 12 hexadecimal digits\n";
const std::string kTooMany = "macstamp: too many refused entries; nothing written\n";

std::string BenchFile()
{
    return test::temp_dir() + "/bench.json";  // created with the built-in bench by the first run
}

// Puts the machine option ahead of the arguments under test, so their own order stays as the case
// gives it. args is taken by value, so the insertion leaves the caller's vector alone.
test::RunResult Sim(const std::string &machine, std::vector<std::string> args, const std::string &input = "")
{
    args.insert(args.begin(), {"--machine", machine});
    return test::run_program(MACSTAMP_SIM_PATH, args, input, 20);
}

// macstamp-sim with standard input from in_path and standard output to
// out_path ("" for a closed standard output, "|" for a pipe nobody reads),
// SIGPIPE as a shell leaves it; standard error is collected.
struct StreamRun {
    int status = -1;  // -1: killed by a signal or by the time limit
    std::string err;
};

// Forks, rewires descriptors 0, 1 and 2 in the child and execs the simulator there, while the
// parent collects standard error until it closes or 20 seconds have passed. When a pipe cannot be
// made, the default StreamRun comes back with status -1, which fails the callers' checks.
StreamRun RunWithStreams(const std::vector<std::string> &args, const std::string &in_path, const std::string &out_path)
{
    int err_pipe[2], dead_pipe[2];
    if (pipe(err_pipe) != 0 || pipe(dead_pipe) != 0) return {};
    // Closed before the fork so that neither process holds a read end. A write to dead_pipe[1]
    // then fails at once instead of filling the pipe's buffer.
    close(dead_pipe[0]);
    pid_t pid = fork();
    if (pid == 0) {
        // An ignored signal stays ignored across exec, so the default action is set here whatever
        // the test binary inherited. A program that does nothing about SIGPIPE is then killed and
        // shows up as status -1.
        signal(SIGPIPE, SIG_DFL);
        int in = open(in_path.c_str(), O_RDONLY);
        dup2(in, 0);
        if (out_path.empty()) {
            close(1);
        } else if (out_path == "|") {
            dup2(dead_pipe[1], 1);
        } else {
            dup2(open(out_path.c_str(), O_WRONLY), 1);
        }
        dup2(err_pipe[1], 2);
        test::ExecProgram(MACSTAMP_SIM_PATH, args);
    }
    // The parent has to drop its own write end, or read would never report end of file after the
    // child has ended.
    close(err_pipe[1]);
    close(dead_pipe[1]);
    StreamRun r;
    // One deadline for the whole run: each poll below gets only the time still left, so a program
    // that keeps writing cannot extend it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    char buf[4096];
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{err_pipe[0], POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) {
            kill(pid, SIGKILL);
            break;
        }
        ssize_t got = read(err_pipe[0], buf, sizeof buf);
        if (got <= 0) break;
        r.err.append(buf, static_cast<size_t>(got));
    }
    close(err_pipe[0]);
    int wstatus = 0;
    // Reaps the child on both ways out of the loop. After the SIGKILL of the time limit WIFEXITED
    // is false, which gives the -1.
    waitpid(pid, &wstatus, 0);
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    return r;
}

std::string Repeat(const std::string &s, int n)
{
    std::string all;
    for (int i = 0; i < n; ++i) all += s;
    return all;
}

}  // namespace

TEST(Guard, HelpInsteadOfAProgrammingRunOrDumpIsAFailure)
{
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    // The first four lines ask for -i or -d and also hold an argument that is not understood, so
    // the help they get counts as a failed run. In "-x -d" the dump request counts although it
    // follows the unknown argument; in "-D dump" the flag takes no value, so "dump" is a stray
    // word. "--help" asks for neither job and ends with 0.
    const Case cases[] = {
        {{"-a", "0", "-i", "board.eep", "--dump"}, 255}, {{"-x", "-d"}, 255}, {{"-a", "0", "-D", "dump"}, 255},
        {{"-I", "board.eep", "-a", "0", "x"}, 255},      {{"--help"}, 0},
    };
    const std::string machine = BenchFile();
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        test::RunResult r = Sim(machine, c.args);
        EXPECT_EQ(r.out, texts::kHelp);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, c.status);
    }
}

TEST(Guard, UnwritableOutputIsReportedAndFails)
{
    struct Case {
        const char *name;
        std::vector<std::string> args;
        std::string out;
        std::string reason;
    };
    // The reasons are the system's error texts for ENOSPC, EBADF and EPIPE. The help line has no
    // arguments and would end with 0 if its text could be written.
    const Case cases[] = {
        {"dump to a full disk", {"-a", "2", "-d"}, "/dev/full", "No space left on device"},
        {"dump with standard output closed", {"-a", "1", "-d"}, "", "Bad file descriptor"},
        {"dump into a pipe nobody reads", {"-a", "2", "-d"}, "|", "Broken pipe"},
        {"help to a full disk", {}, "/dev/full", "No space left on device"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StreamRun r = RunWithStreams(c.args, "/dev/null", c.out);
        EXPECT_EQ(r.err, "macstamp: cannot write the output: " + c.reason + "\n");
        // In the pipe case this also shows that the program outlived SIGPIPE, since a death by
        // signal would give -1.
        EXPECT_EQ(r.status, 1);
    }
}

TEST(Guard, GroupAndZeroAddressesAreAskedAgain)
{
    struct Case {
        std::string typed;
        std::string why;
    };
    // The lowest bit of the first byte marks a group address: 0x01, 0x33 and 0xFF all have it set.
    // The mixed case of the third entry checks that the message repeats the digits as typed.
    const Case cases[] = {
        {"013048A1B2C3", "is a group address"},
        {"33000000000a", "is a group address"},
        {"fFFFFFFFFFFF", "is a group address"},
        {"000000000000", "is all zeros"},
    };
    const std::string eep = kExamples + "82559-64.eep";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        const std::string machine = BenchFile();
        test::RunResult r = Sim(machine, {"-a", "0", "-i", eep, "-d"}, c.typed + "\n" + test::kMac + "\n");
        EXPECT_EQ(r.err, "macstamp: not a MAC address: " + c.typed + " " + c.why + "\n");
        EXPECT_EQ(r.status, 0);
        const std::string prompt = "\nPlease scan MAC for LAN 1: ";
        // Both prompts stand side by side because the refusal goes to standard error and piped
        // input is not echoed.
        EXPECT_EQ(r.out.substr(test::kBanner.size(), 2 * prompt.size()), prompt + prompt);
        // The address is stored as words with the first byte low: 00 30 becomes 3000, 48 A1
        // becomes A148 and B2 C3 becomes C3B2.
        EXPECT_NE(r.out.find(test::kHeader + "3000 A148 C3B2 "), std::string::npos) << r.out;
    }
    // With a prefix, the group bit comes from the prefix.
    test::RunResult r = Sim(BenchFile(), {"-a", "0", "-p", "01", "-i", eep}, "3048A1B2C3\n");
    // The message shows the prefix and the typed digits joined. Input ends after this one refusal,
    // so the run closes with its own message and not with kTooMany.
    EXPECT_EQ(r.err, "macstamp: not a MAC address: 013048A1B2C3 is a group address\n"
                     "macstamp: no MAC address entered; nothing written\n");
    EXPECT_EQ(r.status, 1);
}

TEST(Guard, TenRefusedEntriesEndTheRunWithNothingWritten)
{
    const std::string eep = kExamples + "82559-64.eep";
    struct Case {
        const char *name;
        std::string input;
        int refused;
        int status;
    };
    // The misread has a letter O as its second character. An entry without a blank is cut every
    // 4096 characters, so 20480 letters cost five refusals and the line end after them costs none.
    // At that rate 65536 zero bytes would make 16 entries, more than the ten that end a run.
    const Case cases[] = {
        {"nine misreads, then an address", Repeat("0O3048A1B2C3\n", 9) + test::kMac + "\n", 9, 0},
        {"ten misreads", Repeat("0O3048A1B2C3\n", 10) + test::kMac + "\n", 10, 1},
        {"a scan of garbage without a blank", std::string(5 * 4096, 'A') + "\n" + test::kMac + "\n", 5, 0},
        {"zero bytes without end", std::string(64 * 1024, '\0'), 10, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string machine = BenchFile();
        ASSERT_EQ(Sim(machine, {"-a", "0", "-d"}).status, 0);  // creates the file
        // The dump above has already created the file, so there are contents to compare with after
        // the refused run.
        const std::string before = test::read_file(machine);
        test::RunResult r = Sim(machine, {"-a", "0", "-i", eep}, c.input);
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.err, Repeat(kRefusedWord, c.refused) + (c.status == 1 ? kTooMany : ""));
        EXPECT_EQ(r.status, c.status);
        // Only a failed run must leave the file as it was; an accepted address is there to be
        // programmed.
        if (c.status != 0) {
            EXPECT_EQ(test::read_file(machine), before);
        }
    }
}

TEST(Guard, EndlessZeroInputEnds)
{
    // /dev/zero never reaches end of file, so the limit of ten refusals is what stops this run. A
    // program that went on reading would be killed after 20 seconds and give -1.
    StreamRun r = RunWithStreams({"-a", "0", "-i", kExamples + "82559-64.eep"}, "/dev/zero", "/dev/null");
    EXPECT_EQ(r.err, Repeat(kRefusedWord, 10) + kTooMany);
    EXPECT_EQ(r.status, 1);
}

TEST(Guard, TemplateThatIsNoRegularFileIsNotRead)
{
    const std::string dir = test::temp_dir();
    const std::string fifo = dir + "/board.eep";
    // Opening a FIFO for reading blocks until a writer comes, and none does here, so a plain open
    // would end in the time limit.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // This one is a regular file that starts with the text of a 64-word image; the 1 MiB of blanks
    // after it makes it too long to be taken.
    const std::string big =
        test::write_file(dir + "/big.eep", test::EepText(test::Words(64, 0x1234), 64) + std::string(1024 * 1024, ' '));
    // A directory is one of the sweep's unreadable files (test_sweep).
    for (const std::string &eep : {fifo, big, std::string("/dev/zero")}) {
        SCOPED_TRACE(eep);
        test::RunResult r = Sim(BenchFile(), {"-a", "0", "-i", eep}, test::kMac + "\n");
        EXPECT_FALSE(r.timed_out);
        // The address is asked for before the template is read, so the prompt precedes the error,
        // and the error itself belongs on standard output.
        EXPECT_EQ(r.out, test::kBanner + "\nPlease scan MAC for LAN 1: \nEEP file " + eep + " reading error...\n");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 1);
    }
}

TEST(Guard, ShortPrefixTakesTheRestOfTheDigits)
{
    const std::string eep = kExamples + "82559-64.eep";
    // Five prefix digits leave seven to type. The six of "8A1B2C" are refused, and "8A1B2C3"
    // completes 003048A1B2C3.
    test::RunResult r = Sim(BenchFile(), {"-a", "0", "-p", "00304", "-i", eep, "-d"}, "8A1B2C\n8A1B2C3\n");
    EXPECT_EQ(r.err, "macstamp: not a MAC address: expected 7 hexadecimal digits after the prefix 00304\n");
    EXPECT_EQ(r.status, 0);
    const std::string prompt = "\nPlease scan MAC (last 6 digits) for LAN 1: ";
    EXPECT_EQ(r.out.substr(test::kBanner.size(), 2 * prompt.size()), prompt + prompt);
    EXPECT_NE(r.out.find(test::kHeader + "3000 A148 C3B2 "), std::string::npos) << r.out;
}

TEST(Guard, ControllerWithoutAnIoPortIsNamedAndNeverDriven)
{
    // Bit 0 of a PCI base address register tells I/O from memory space. 0xFEBC0008 has it clear
    // and is a memory address, while 0x0000E001 below has it set and means I/O port 0xE000.
    PciFunction memory_bar{.bus = 0, .device = 3, .device_id = 0x1010, .config = {{0x20, 0xFEBC0008}}};
    PciFunction unassigned{.bus = 0, .device = 4, .device_id = 0x1229, .config = {{0x14, 0}}};
    const PciFunction nic = test::Nic8255x(1, 0, 0x0000E001);
    const std::string dir = test::temp_dir();
    const std::string machine =
        test::write_file(dir + "/m.json", test::MachineDoc({memory_bar, unassigned, nic}).dump());
    const std::string none = test::write_file(dir + "/none.json", test::MachineDoc({memory_bar, unassigned}).dump());
    struct Case {
        std::string machine;
        std::vector<std::string> args;
        std::string out;
        std::string err;
        int status;
    };
    // Controllers without a port keep their numbers, so the usable one is adapter 2 and number 3
    // is past the end. -id does not renumber them either, as adapter 1 is still 00:04.0. When no
    // controller is usable, even "-a 0" gets the general message and status 1.
    const Case cases[] = {
        {machine,
         {"-a", "0", "-d"},
         "",
         "macstamp: adapter 0 (00:03.0) has no I/O port assigned (BAR 0x20 = 0xFEBC0008)\n",
         255},
        {machine,
         {"-a", "1", "-id", "1229"},
         "",
         "macstamp: adapter 1 (00:04.0) has no I/O port assigned (BAR 0x14 = 0x00000000)\n",
         255},
        {machine, {"-a", "2", "-id", "1229"}, "", "", 0},
        {machine, {"-a", "3"}, texts::kNotFound, "", 255},
        {none, {"-a", "0", "-d"}, texts::kNoAdapter, "", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        test::RunResult r = Sim(c.machine, c.args);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, c.status);
    }
}

TEST(Guard, ControllerWithoutAnIoPortSeesOnlyTheScan)
{
    // The program's settings are globals that outlive a run in the same process, so they are
    // cleared first.
    ResetProgramState();
    PciFunction memory_bar{.bus = 0, .device = 3, .device_id = 0x1010, .config = {{0x20, 0xFEBC0008}}};
    PciFunction nic{.bus = 0, .device = 4, .device_id = 0x1229, .config = {{0x14, 0x0000E001}}};
    std::string error;
    auto machine = sim::Machine::from_json(test::MachineDoc({memory_bar, nic}), error);
    ASSERT_NE(machine, nullptr) << error;
    sim::attach(machine.get());
    machine->record_accesses = true;
    test::InProcessRun r = test::RunInProcess({"-a", "0", "-d"});
    // Detached before the checks; the local pointer still owns the machine, so its record stays
    // readable.
    sim::attach(nullptr);
    EXPECT_EQ(r.status, 255);
    // The 768 register-0 reads and the two BAR reads, nothing else.
    EXPECT_EQ(machine->accesses.size(), (768u + 2) * 2);
    // A configuration read is an address written to 0xCF8 and data read from 0xCFC, hence the
    // factor 2 and 1540 accesses in all. An access to the usable controller's ports at 0xE000
    // would fail here.
    for (const sim::PortAccess &a : machine->accesses) ASSERT_TRUE(a.port == 0xCF8 || a.port == 0xCFC) << a.port;
}
