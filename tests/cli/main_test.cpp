// The command line in-process: what is parsed, what is refused, and that
// nothing reaches the machine before the options are all accepted.
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "adapter/adapter.h"
#include "cli/texts.h"
#include "run/options.h"
#include "run/run.h"
#include "settings/settings.h"
#include "sim/machine.h"
#include "support/argv.h"
#include "support/in_process.h"
#include "support/machine_doc.h"

namespace {

using Outcome = test::InProcessRun;

}  // namespace

// Runs the whole program in-process against a simulated machine described by an empty function
// list, whose access counters show whether a command line got as far as the bus.
class MainTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetProgramState();
        std::string error;
        machine_ = sim::Machine::from_json(test::MachineDoc({}), error);
        ASSERT_NE(machine_, nullptr) << error;
        sim::attach(machine_.get());
    }
    // attach was given a bare pointer, so it is withdrawn here, before the fixture's machine_ is
    // destroyed.
    void TearDown() override { sim::attach(nullptr); }

    static Outcome Run(const std::vector<std::string> &args) { return test::RunInProcess(args); }

    std::unique_ptr<sim::Machine> machine_;
};

TEST_F(MainTest, HelpTextAndNoBusAccess)
{
    // Flags cannot be run together: "-ia" is not -i with the value "a", and "-dd" is not -d. The
    // last two lines end at the unknown -x, so neither the valueless -a nor the bad -p value after
    // it is reported.
    const std::vector<std::vector<std::string>> lines = {
        {},
        {"-a", "0", "-x"},
        {"-ia"},
        {"-dd"},
        {"-"},
        {"a", "0"},
        {"-x", "-a"},  // the unknown argument comes first
        {"-x", "-p", "12G"},
    };
    for (const auto &args : lines) {
        SCOPED_TRACE(::testing::PrintToString(args));
        ResetProgramState();
        Outcome r = Run(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, texts::kHelp);
        EXPECT_EQ(r.err, "");
    }
    // The machine is shared by all the lines above, so a single port access in one of them would
    // show here.
    EXPECT_EQ(machine_->port_accesses(), 0u);
}

struct RefusalCase {
    std::vector<std::string> args;
    const char *err;
};

TEST_F(MainTest, RefusedValuesEndWith255BeforeAnyScan)
{
    const std::string s59(59, 'f'), s60(60, 'f');
    // The arguments are judged from left to right, so a bad value before -x is refused where the
    // same value after -x gives the help. Each length case is one character over its limit; for
    // -f, 9 characters and 11 commas make 20 against 19. In "-a -d" the -d is taken as the value
    // of -a and refused as a number. Messages name the option in lower case even when "-ID" was
    // typed.
    const RefusalCase cases[] = {
        {{"-a"}, "macstamp: -a needs a value\n"},
        {{"-a", "0", "-i"}, "macstamp: -i needs a value\n"},
        {{"-d", "-ID"}, "macstamp: -id needs a value\n"},
        {{"-i", s60, "-a", "0"}, "macstamp: value of -i is longer than 59 characters\n"},
        {{"-a", "0123456789"}, "macstamp: value of -a is longer than 9 characters\n"},
        {{"-a", "0", "-p", "0030481"}, "macstamp: value of -p is longer than 6 characters\n"},
        {{"-a", "0", "-id", std::string(40, '1')}, "macstamp: value of -id is longer than 39 characters\n"},
        {{"-a", "0", "-f", "1010=1019" + std::string(11, ',')}, "macstamp: value of -f is longer than 19 characters\n"},
        {{"-a", "0", "-s", "LAN10"}, "macstamp: value of -s is longer than 4 characters\n"},
        {{"-a", "0", "-p", "0O3048"}, "macstamp: value of -p must be 1 to 6 hexadecimal digits\n"},
        {{"-a", "0", "-p", ""}, "macstamp: value of -p must be 1 to 6 hexadecimal digits\n"},
        {{"-a", "0", "-p", "0x30"}, "macstamp: value of -p must be 1 to 6 hexadecimal digits\n"},
        {{"-p", "12G", "-x"}, "macstamp: value of -p must be 1 to 6 hexadecimal digits\n"},
        {{"-i", s59 + "g", "-x"}, "macstamp: value of -i is longer than 59 characters\n"},
        // Anything but decimal digits would have read as some other adapter.
        {{"-a", "l", "-i", "f.eep"}, "macstamp: value of -a must be a decimal adapter number\n"},
        {{"-a", "x"}, "macstamp: value of -a must be a decimal adapter number\n"},
        {{"-a", "-d"}, "macstamp: value of -a must be a decimal adapter number\n"},
        {{"-a", "0x2"}, "macstamp: value of -a must be a decimal adapter number\n"},
        {{"-a", "2abc"}, "macstamp: value of -a must be a decimal adapter number\n"},
        {{"-a", " 2"}, "macstamp: value of -a must be a decimal adapter number\n"},
        {{"-a", "+1"}, "macstamp: value of -a must be a decimal adapter number\n"},
        {{"-a", ""}, "macstamp: value of -a must be a decimal adapter number\n"},
    };
    for (const RefusalCase &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        ResetProgramState();
        Outcome r = Run(c.args);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
    }
    EXPECT_EQ(machine_->port_accesses(), 0u);
}

TEST_F(MainTest, ValuesAtFullCapacityAreTaken)
{
    // Each value is exactly as long as its limit; for -f, 9 characters and 10 commas make 19.
    // Reaching the scan and its "no adapter" result proves that all were accepted.
    Outcome r = Run({"-i", std::string(59, 'f'), "-a", "000000000", "-p", "abCDef", "-id", std::string(39, '1'), "-f",
                     "1010=1019" + std::string(10, ','), "-s", "LAN1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, texts::kNoAdapter);
    EXPECT_EQ(r.err, "");
    // Each of the 768 reads of the scan counts twice, once for the address and once for the data.
    EXPECT_EQ(machine_->config_accesses(), 768u * 2);
    // The globals keep their values after the run. The comparison is exact, so it also catches a
    // last character cut off or a change of letter case.
    EXPECT_STREQ(prefix, "abCDef");
    EXPECT_EQ(std::string(sFakeID), "1010=1019" + std::string(10, ','));
    EXPECT_STREQ(sS, "LAN1");
}

TEST_F(MainTest, NoAdapterOnATerminalIsPlacedOnACleanScreen)
{
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    // Empties the test binary's own buffered output first, or it would land on the terminal and in
    // the compared text.
    std::fflush(stdout);
    int saved = dup(STDOUT_FILENO);
    dup2(slave, STDOUT_FILENO);
    // Calls the program directly, because Run captures standard output and it has to be a terminal
    // here.
    test::Argv argv("macstamp", {"-a", "0"});
    int status = macstamp_main(argv.argc(), argv.argv());
    dup2(saved, STDOUT_FILENO);
    close(saved);
    // With the copy on descriptor 1 already replaced, this closes the last slave descriptor.
    // Otherwise the read loop below would wait forever instead of failing once the text is
    // drained.
    close(slave);

    std::string out;
    char buf[256];
    ssize_t got;
    while ((got = read(master, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(got));
    close(master);
    EXPECT_EQ(status, 0);
    // The sequences clear the screen and move to row 5, column 31, which centres the 20 characters
    // of the message on an 80-column line.
    EXPECT_EQ(out, std::string("\x1b[2J\x1b[5;31H") + texts::kNoAdapter);
}

class ParseTest : public ::testing::Test {
protected:
    void SetUp() override { ResetProgramState(); }

    ParseResult Parse(const std::vector<std::string> &args)
    {
        test::Argv argv("macstamp", args);
        // Filled with 0x55 so that a field ParseOptions does not set itself shows up as garbage
        // and not as a lucky zero or empty string.
        std::memset(&run_, 0x55, sizeof run_);
        return ParseOptions(argv.argc(), argv.argv(), run_);
    }

    RunSettings run_;
};

TEST_F(ParseTest, EveryOptionIgnoringCase)
{
    // The results land in two places: the file, dump and adapter number in run_, the prefix, IDs
    // and -s value in globals.
    ASSERT_EQ(
        Parse({"-I", "a.eep", "-D", "-Id", "100E,1010", "-A", "3", "-P", "003048", "-F", "1010=1019", "-S", "L1"}),
        ParseResult::Run);
    EXPECT_EQ(run_.xFunc, 1);
    EXPECT_STREQ(run_.eepfile, "a.eep");
    EXPECT_EQ(run_.xDump, 1);
    EXPECT_STREQ(run_.a_inx, "3");
    EXPECT_EQ(xPrefix, 1);
    EXPECT_STREQ(prefix, "003048");
    EXPECT_EQ(xID, 1);
    EXPECT_STREQ(sID, "100E,1010");
    EXPECT_STREQ(sFakeID, "1010=1019");
    EXPECT_EQ(xS, 1);
    EXPECT_STREQ(sS, "L1");
}

TEST_F(ParseTest, NothingGivenLeavesEverythingOffAndEmpty)
{
    ASSERT_EQ(Parse({"-a", "0"}), ParseResult::Run);
    EXPECT_EQ(run_.xFunc, 0);
    EXPECT_EQ(run_.xDump, 0);
    EXPECT_STREQ(run_.eepfile, "");
    // The OR is zero only if all three flags are zero.
    EXPECT_EQ(xPrefix | xID | xS, 0);
}

TEST_F(ParseTest, AValueIsTakenWhateverItLooksLike)
{
    // The argument after a value option is consumed unseen, so "-d" becomes the file name without
    // switching the dump on, and "-x" does not bring up the help.
    ASSERT_EQ(Parse({"-i", "-d", "-s", "-x"}), ParseResult::Run);
    EXPECT_EQ(run_.xFunc, 1);
    EXPECT_STREQ(run_.eepfile, "-d");
    EXPECT_EQ(run_.xDump, 0);
    EXPECT_STREQ(sS, "-x");
}

TEST_F(ParseTest, TheLaterValueWinsAndFlagsStaySet)
{
    // "-a" and "-A" fill the same field, and so do "-id" and "-ID". The empty second file name
    // replaces the first, yet xFunc stays 1.
    ASSERT_EQ(Parse({"-a", "5", "-i", "first.eep", "-id", "1010", "-A", "0", "-i", "", "-ID", "100E"}),
              ParseResult::Run);
    EXPECT_STREQ(run_.a_inx, "0");
    EXPECT_EQ(run_.xFunc, 1);
    EXPECT_STREQ(run_.eepfile, "");
    EXPECT_STREQ(sID, "100E");
}
