// The address the operator enters, and the addresses a board then presents:
// locally administered addresses, and the second port of a dual-port board.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "adapter/adapter.h"
#include "adapter/family.h"
#include "hw/hw.h"
#include "run/run.h"
#include "seeprom/seeprom.h"
#include "sim/machine.h"
#include "support/expected.h"
#include "support/in_process.h"
#include "support/machine_doc.h"
#include "support/param_names.h"

namespace {

// Gives each test its own machine built from the default bench and attached to the port layer of
// this process, so program code called here works on that machine and the test can inspect it
// afterwards.
class OnDefaultBench : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The program's globals live in this process, so values left by an earlier test would
        // otherwise carry over into this one.
        ResetProgramState();
        std::string error;
        machine_ = sim::Machine::from_json(sim::Machine::default_bench(), error);
        // A fatal failure here leaves SetUp before anything is attached; gtest then skips the test
        // body but still calls TearDown.
        ASSERT_NE(machine_, nullptr) << error;
        sim::attach(machine_.get());
    }
    // Detach while machine_ still exists: the fixture destroys it after TearDown, and the attached
    // raw pointer would then dangle.
    void TearDown() override { sim::attach(nullptr); }

    std::unique_ptr<sim::Machine> machine_;
};

// Bit 1 of the first octet marks an address outside every maker's block.
struct LaaCase {
    const char *name;
    std::vector<std::string> prefix;  // -p and its value, or nothing
    // What the operator types after the prefix; prefix and typed digits together make the twelve
    // digits.
    std::string typed;
    int status;
    std::string err;
};

// Takes WithParamInterface instead of TestWithParam because OnDefaultBench already derives from
// testing::Test, and a second Test base would be ambiguous.
class LocallyAdministered : public OnDefaultBench, public ::testing::WithParamInterface<LaaCase> {};

TEST_P(LocallyAdministered, RefusedUnlessThePrefixChoseIt)
{
    const LaaCase &c = GetParam();
    std::vector<std::string> args = {"-a", "0", "-i", test::kExampleEep64};
    args.insert(args.end(), c.prefix.begin(), c.prefix.end());
    // Only one line of input is supplied, so a refused entry has no second try: the expected
    // errors then end with "no MAC address entered" and status 1.
    const test::InProcessRun r = test::RunInProcess(args, c.typed + "\n");
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
}

// Bit 1 is set in 0x02 (0000 0010), 0x0E, 0x0A and 0x06, and clear in 0x0C (0000 1100) and 0x00.
// Of the set ones, 0x0A and 0x06 pass because -p gave the whole octet.
INSTANTIATE_TEST_SUITE_P(
    Prefixes, LocallyAdministered,
    ::testing::Values(LaaCase{"Plain",
                              {},
                              "023048A1B2C3",
                              1,
                              "macstamp: not a MAC address: 023048A1B2C3 is a locally administered address\n"
                              "macstamp: no MAC address entered; nothing written\n"},
                      LaaCase{"LowerCaseSecondDigit",
                              {},
                              "0e3048A1B2C3",
                              1,
                              "macstamp: not a MAC address: 0e3048A1B2C3 is a locally administered address\n"
                              "macstamp: no MAC address entered; nothing written\n"},
                      LaaCase{"UniversalAddress", {}, "0C3048A1B2C3", 0, ""},
                      LaaCase{"PrefixChoseTheBlock", {"-p", "0A0000"}, "A1B2C3", 0, ""},
                      LaaCase{"PrefixOfTwoDigitsChoseIt", {"-p", "06"}, "3048A1B2C3", 0, ""},
                      // One digit does not fix the first octet: the operator typed the bit.
                      LaaCase{"PrefixOfOneDigit",
                              {"-p", "0"},
                              "23048A1B2C3",
                              1,
                              "macstamp: not a MAC address: 023048A1B2C3 is a locally administered address\n"
                              "macstamp: no MAC address entered; nothing written\n"},
                      LaaCase{"UniversalPrefix", {"-p", "003048"}, "A1B2C3", 0, ""}),
    test::ByName());

// e1000 (e1000_read_mac_addr): function 1 of an 82546 takes the stored
// address with bit 0 of its last octet flipped.
TEST_F(OnDefaultBench, SecondPortNamedAfterAGoodRun)
{
    const std::string eep = std::string(MACSTAMP_SOURCE_DIR) + "/examples/82546eb-256.eep";
    const test::InProcessRun r = test::RunInProcess({"-a", "2", "-i", eep}, test::kMac + "\n");
    // The port B line on stderr is a notice, so the status stays 0.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "macstamp: port B of this board answers to 00:30:48:A1:B2:C2; check its label\n");

    // A single-port board says nothing more.
    ResetProgramState();
    const std::string eep64 = std::string(MACSTAMP_SOURCE_DIR) + "/examples/82540em-64.eep";
    const test::InProcessRun single = test::RunInProcess({"-a", "1", "-i", eep64}, test::kMac + "\n");
    EXPECT_EQ(single.status, 0);
    EXPECT_EQ(single.err, "");
}

// Reads back through the other function without a second program run, so the globals that InDatadw
// works from are set by hand. It passes only if both functions reach one shared part.
TEST_F(OnDefaultBench, SecondFunctionReadsThePartTheFirstProgrammed)
{
    const std::string eep = std::string(MACSTAMP_SOURCE_DIR) + "/examples/82546eb-256.eep";
    ASSERT_EQ(test::RunInProcess({"-a", "2", "-i", eep}, test::kMac + "\n").status, 0);
    // Function 1 of the 82546EB: its own IOADDR/IODATA at 0xD040.
    EEPORT = 0xD040;
    // Type 5 is also what the port address cases below pair with device 0x1010.
    NIC_Type = 5;
    uint16_t word = 0;
    // Words 0 to 2 hold the address with the earlier octet in the low byte: 00:30:48:A1:B2:C3 is
    // 0x3000, 0xA148, 0xC3B2.
    for (uint8_t address = 0; address < 3; ++address) {
        ASSERT_EQ(InDatadw(address, &word), 1);
        EXPECT_EQ(word, test::kMacWords[address]);
    }
}

TEST_F(OnDefaultBench, ReadOnlyRunsDoNotGoWithProgramming)
{
    // The loop variable is a std::string, so the comparison with "--save" below compares text and
    // not pointers.
    for (const std::string option : {"--list", "--check", "--save"}) {
        ResetProgramState();
        std::vector<std::string> args = {"-a", "0", "-i", test::kExampleEep64, option};
        // --save takes a file name; with one given, the refusal can only be about the combination
        // with -i.
        if (option == "--save") args.push_back(test::temp_dir() + "/x.eep");
        const test::InProcessRun r = test::RunInProcess(args, test::kMac + "\n");
        EXPECT_EQ(r.status, 255) << option;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "macstamp: --list, --check and --save only read; they do not go with -i\n");
    }
    // The count belongs to the fixture's one machine, so zero covers all three runs: each was
    // refused before it touched a port.
    EXPECT_EQ(machine_->port_accesses(), 0u);
}

struct PortsCase {
    const char *name;
    uint16_t device;
    uint16_t type;
    const char *stored;
    // Expected addresses in port order; the length is also the expected count.
    std::vector<std::string> ports;
};

class PortAddresses : public ::testing::TestWithParam<PortsCase> {};

TEST_P(PortAddresses, PortAFirst)
{
    const PortsCase &c = GetParam();
    // Reset before setting the two globals below, which are the input of BoardPortAddresses along
    // with the stored address.
    ResetProgramState();
    NIC_Device = c.device;
    NIC_Type = c.type;
    char ports[kMaxPorts][kMacTextCap];
    const uint8_t count = BoardPortAddresses(c.stored, ports);
    // Must be an ASSERT: the loop indexes c.ports up to count, and a count too high would read
    // past its end.
    ASSERT_EQ(count, c.ports.size());
    for (size_t i = 0; i < count; ++i) EXPECT_EQ(std::string(ports[i]), c.ports[i]);
}

// Flipping bit 0 moves an odd last digit down (3 to 2, f to e) and an even one up (A to B), and
// the letter case of the stored text is kept.
INSTANTIATE_TEST_SUITE_P(
    Boards, PortAddresses,
    ::testing::Values(PortsCase{"Dual82546Odd", 0x1010, 5, "003048A1B2C3", {"003048A1B2C3", "003048A1B2C2"}},
                      PortsCase{"Dual82546Letter", 0x1010, 5, "003048A1B2CA", {"003048A1B2CA", "003048A1B2CB"}},
                      PortsCase{"Dual82546LowerCase", 0x1010, 5, "003048a1b2cf", {"003048a1b2cf", "003048a1b2ce"}},
                      PortsCase{"Single82559", 0x1229, 2, "003048A1B2C3", {"003048A1B2C3"}}),
    test::ByName());

}  // namespace
