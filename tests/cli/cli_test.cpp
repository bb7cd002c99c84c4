// Whole command lines of macstamp-sim: exact console bytes and exit status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/texts.h"
#include "support/cli.h"
#include "support/machine_doc.h"

using test::Nic8255x;
using test::NicEecd;
using test::PciFunction;

namespace {

constexpr uint16_t kOem = OEM_VENDOR_ID;

std::string MachineFile(const std::vector<PciFunction> &functions)
{
    return test::write_file(test::temp_dir() + "/machine.json", test::MachineDoc(functions).dump(2));
}

test::RunResult RunSim(const std::string &machine, std::vector<std::string> args, const std::string &input = "")
{
    args.insert(args.begin(), {"--machine", machine});
    return test::run_sim(args, input);
}

struct LineCase {
    std::vector<std::string> args;
    const char *out;
    int status;
};

void ExpectLines(const std::string &machine, const std::vector<LineCase> &cases)
{
    for (const LineCase &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        test::RunResult r = RunSim(machine, c.args);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, c.status);
    }
}

// Three reachable controllers and two the scan must not see.
std::string Bench()
{
    PciFunction beyond_bus_23 = Nic8255x(24, 0, 0x0000B001);
    PciFunction function_1 = NicEecd(0, 7, 0x100F, 0x0000A001, 0, 0x18);
    function_1.function = 1;
    return MachineFile({NicEecd(1, 0, 0x1010, 0xFEBE0000, 0x0000C001, 0x20), beyond_bus_23, function_1,
                        NicEecd(0, 5, 0x100E, 0x0000D001, 0, 0x18), Nic8255x(0, 3, 0x0000E001)});
}

}  // namespace

TEST(Cli, HelpText)
{
    std::string machine = Bench();
    // No options and an unknown one are the in-process runs' (test_run_main).
    ExpectLines(machine, {
                             {{"-a", "0", "-d", "card.eep"}, texts::kHelp, 255},
                             {{"-A", "0", "-dump"}, texts::kHelp, 0},
                         });
}

TEST(Cli, OptionsAreRecognisedWholeIgnoringCase)
{
    std::string machine = Bench();
    ExpectLines(machine, {
                             {{"-D"}, texts::kNotSpecified, 255},
                             {{"-I", "card.eep"}, texts::kNotSpecified, 255},
                             {{"-Id", "1010"}, texts::kNotSpecified, 255},
                             {{"-i", "-d"}, texts::kNotSpecified, 255},
                             {{"-A", "0", "-iD", "1229"}, "", 0},
                         });
}

TEST(Cli, TheLaterValueWins)
{
    std::string machine = MachineFile({Nic8255x(0, 3, 0x0000E001)});
    ExpectLines(machine, {
                             {{"-a", "5", "-a", "0"}, "", 0},
                             {{"-a", "0", "-a", "5"}, texts::kNotFound, 255},
                             {{"-a", "0", "-id", "100E", "-id", "1229"}, "", 0},
                             {{"-a", "0", "-id", "1229", "-id", "100E"}, texts::kMismatch, 255},
                         });
}

TEST(Cli, RunEnds)
{
    std::string empty = MachineFile({});
    std::string one = MachineFile({Nic8255x(0, 3, 0x0000E001)});
    // An 82540EM whose chosen BAR gives port 0 keeps number 0 and hides nothing.
    std::string port0 = MachineFile({NicEecd(0, 3, 0x100E, 0, 1, 0x20), Nic8255x(0, 4, 0x0000E001)});
    ExpectLines(empty, {{{"-a", "0"}, texts::kNoAdapter, 0},
                        {{"-d"}, texts::kNoAdapter, 1},
                        {{"-a", "0", "-d"}, texts::kNoAdapter, 1}});
    ExpectLines(port0, {{{"-a", "1"}, "", 0}});
    ExpectLines(one, {
                         {{"-a", "0"}, "", 0},
                         {{"-a", "1"}, texts::kNotFound, 255},
                     });
}

TEST(Cli, ScanOrderIsBusThenDeviceOnBuses0To23Function0)
{
    ExpectLines(Bench(), {
                             {{"-a", "0", "-id", "1229"}, "", 0},
                             {{"-a", "1", "-id", "100e"}, "", 0},
                             {{"-a", "2", "-id", "0x1010"}, "", 0},
                             {{"-a", "0", "-id", "100E,1010"}, texts::kMismatch, 255},
                             {{"-a", "2", "-id", ",,1229,100E,"}, texts::kMismatch, 255},
                             {{"-a", "3"}, texts::kNotFound, 255},
                             {{"-a", "3", "-id", "100F"}, texts::kMismatch, 255},
                         });
}

TEST(Cli, DeviceIdSubstitution)
{
    PciFunction oem = NicEecd(0, 4, 0x1019, 0x0000D001, 0, 0x18);
    oem.vendor_id = kOem;
    std::string machine = MachineFile({NicEecd(0, 3, 0x1019, 0xFEBE0000, 0x0000C001, 0x20), oem});
    ExpectLines(machine, {
                             {{"-f", "1010=1019", "-a", "0", "-id", "1010"}, "", 0},
                             {{"-f", "1010=1019", "-a", "0", "-id", "1019"}, texts::kMismatch, 255},
                             {{"-f", "1010=1019", "-a", "1", "-id", "1019"}, "", 0},
                             {{"-f", "1019", "-a", "0", "-id", "1019"}, "", 0},
                             {{"-f", "=1019", "-a", "0", "-id", "1019"}, "", 0},  // now 00:04 only
                         });
}

TEST(Cli, RefusedValues)
{
    std::string machine = Bench();
    std::string before = test::read_file(machine);
    struct Case {
        std::vector<std::string> args;
        const char *err;
    };
    const Case cases[] = {
        {{"-a", "0", "-d", "-a"}, "macstamp: -a needs a value\n"},
        {{"-a", "0", "-i", std::string(60, 'x')}, "macstamp: value of -i is longer than 59 characters\n"},
        {{"-a", "0", "-i", "card.eep", "-p", "00304G"}, "macstamp: value of -p must be 1 to 6 hexadecimal digits\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        test::RunResult r = RunSim(machine, c.args);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, 255);
    }
    EXPECT_EQ(test::read_file(machine), before);
}

TEST(Cli, FailedProgrammingStillDumpsAndEndsWith1)
{
    std::string machine = Bench();
    std::string missing = test::temp_dir() + "/missing.eep";
    test::RunResult r = RunSim(machine, {"-d", "-a", "1", "-i", missing}, "003048A1B2C3\n");
    EXPECT_EQ(r.status, 1);
    size_t error = r.out.find("EEP file " + missing + " reading error...\n");
    size_t dump = r.out.find("The content after programming is:\n");
    ASSERT_NE(error, std::string::npos) << r.out;
    ASSERT_NE(dump, std::string::npos) << r.out;
    EXPECT_LT(error, dump);

    test::RunResult dump_only = RunSim(machine, {"-a", "1", "-d"});
    EXPECT_EQ(dump_only.status, 0);
    EXPECT_EQ(dump_only.out.rfind("The content after programming is:\n", 0), 0u);
}
