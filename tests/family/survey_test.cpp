// The read-only runs: --list, --check and --save, and that none of them
// changes an EEPROM.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "family/family_bench.h"
#include "sim/machine.h"
#include "support/ledger_facts.h"

namespace {

using test::Words;

// Writes a new copy for each test, so a test that programs a part does not disturb the others.
std::string DefaultBench()
{
    return test::write_file(test::temp_dir() + "/bench.json", sim::Machine::default_bench().dump(2));
}

TEST(List, OneLinePerControllerAndNothingWritten)
{
    const std::string machine = DefaultBench();
    // The machine file also holds the words of the parts, so comparing its text before and after
    // shows whether an EEPROM changed.
    const std::string before = test::read_file(machine);
    const test::RunResult r = family::Sim(machine, {"--list"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // The templates hold 00:30:48:00:00:01 to :03; the 82546EB's port B is
    // the stored address with bit 0 of its last octet flipped (e1000, function 1).
    EXPECT_EQ(r.out,
              "adapter 0  00:03.0  8086:1229  8255x  byte register 0xE00E  64-word Microwire  00:30:48:00:00:01  "
              "checksum valid  no driver\n"
              "adapter 1  00:05.0  8086:100E  82540/82545  EECD 0xC000  64-word Microwire  00:30:48:00:00:02  "
              "checksum valid  no driver\n"
              "adapter 2  01:00.0  8086:1010  82546  EECD 0xD000  256-word Microwire  "
              "00:30:48:00:00:03,00:30:48:00:00:02  checksum valid  no driver\n");
    EXPECT_EQ(test::read_file(machine), before);
}

TEST(List, ControllerWithoutAnIoPort)
{
    // Bit 0 of a PCI BAR is set for I/O space. It is clear in both 0xFEBC0000 and 0xFEBE0008, so
    // neither gives a port, whereas 0xC001 would give port 0xC000.
    test::PciFunction f = test::NicEecd(0, 4, 0x100E, 0xFEBC0000, 0xFEBE0008, 0x18);
    f.style.clear();
    const std::string machine = family::BenchFile({f});
    const test::RunResult r = family::Sim(machine, {"--list"});
    // A controller that cannot be used is still listed and does not make the run fail.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "unusable (BAR 0x20 = 0xFEBE0008, no I/O port)  00:04.0  8086:100E  82540/82545\n");
}

// e100: the last word of the EEPROM makes all of them sum to 0xBABA.
Words E100Valid(Words w)
{
    uint16_t sum = 0;
    for (size_t i = 0; i + 1 < w.size(); ++i) sum = static_cast<uint16_t>(sum + w[i]);
    w.back() = static_cast<uint16_t>(0xBABA - sum);
    return w;
}

struct CheckCase {
    const char *name;
    uint16_t device_id;
    // The whole content of the part; its length also sets the part's size.
    Words words;
    int status;
    std::string tail;  // the lines after the adapter's line
};

class CheckTest : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CheckTest, VerdictByTheDriversRule)
{
    const CheckCase &c = GetParam();
    test::PciFunction f = family::Controller(c.device_id, static_cast<int>(c.words.size()));
    f.data = c.words;
    const std::string machine = family::BenchFile({f});
    const std::string before = test::read_file(machine);
    const test::RunResult r = family::Sim(machine, {"-a", "0", "--check"});
    EXPECT_EQ(r.status, c.status) << r.err;
    const size_t first_line = r.out.find('\n');
    // Without a newline, npos + 1 would wrap to 0 and the comparison below would run on the whole
    // output, hiding the real cause.
    ASSERT_NE(first_line, std::string::npos) << r.out;
    EXPECT_EQ(r.out.substr(first_line + 1), c.tail);
    EXPECT_EQ(test::read_file(machine), before);
}

// A 93C66 on an 82559 whose word 63 makes words 0 to 63 sum to 0xBABA and
// whose word 255 does not: what the e100 driver refuses as corrupted.
Words Word63Only()
{
    // The 0xFFFF tail is what makes word 255 wrong: words 64 to 254 are 191 times 0xFFFF, which
    // takes 191 off 0xBABA, so the checksum computed for word 255 is 0x00BF while 0xFFFF is
    // stored. With a zero tail the whole part would sum to 0xBABA as well.
    Words w = family::Template(256, 0xFFFF);
    w[0] = 0x3000, w[1] = 0xA148, w[2] = 0xC3B2;
    uint16_t sum = 0;
    // Stops before word 63, which the next line sets from this sum.
    for (size_t i = 0; i < 63; ++i) sum = static_cast<uint16_t>(sum + w[i]);
    w[63] = static_cast<uint16_t>(0xBABA - sum);
    return w;
}

// The low byte of w0 is the first octet: 0x3000 starts the address with 00:30, 0x3001 with 01:30,
// whose bit 0 marks a group address. Apply it before E100Valid, because the checksum covers these
// words.
Words WithMac(Words w, uint16_t w0)
{
    w[0] = w0, w[1] = 0xA148, w[2] = 0xC3B2;
    return w;
}

// For the erased part, 63 x 0xFFFF wraps to 0xFFC1, and 0xBABA - 0xFFC1 wraps to 0xBAF9. The group
// address case has a correct checksum, so the address is the only ground for its verdict.
INSTANTIATE_TEST_SUITE_P(
    Eeproms, CheckTest,
    ::testing::Values(
        CheckCase{"E100Words256Valid", 0x1229, E100Valid(WithMac(family::Template(256, 0xFFFF), 0x3000)), 0,
                  "checksum word 0xFF: stored 0x" +
                      test::Hex4(E100Valid(WithMac(family::Template(256, 0xFFFF), 0x3000))[255]) + ", computed 0x" +
                      test::Hex4(E100Valid(WithMac(family::Template(256, 0xFFFF), 0x3000))[255]) +
                      "\nvalid for its driver\n"},
        CheckCase{"E100Words256ChecksumInWord63", 0x1229, Word63Only(), 1,
                  "checksum word 0xFF: stored 0xFFFF, computed 0x" + test::Hex4(E100Valid(Word63Only())[255]) +
                      "\nnot valid for its driver: the checksum is wrong\n"},
        // Erased: the checksum word holds 0xFFFF, words 0 to 62 sum to 63 x 0xFFFF.
        CheckCase{"E1000Erased", 0x100E, Words(64, 0xFFFF), 1,
                  "checksum word 0x3F: stored 0xFFFF, computed 0xBAF9\nnot valid for its driver: the checksum is "
                  "wrong\n"},
        CheckCase{"E100GroupAddress", 0x1229, E100Valid(WithMac(family::Template(64, 0), 0x3001)), 1,
                  "checksum word 0x3F: stored 0x" +
                      test::Hex4(E100Valid(WithMac(family::Template(64, 0), 0x3001))[63]) + ", computed 0x" +
                      test::Hex4(E100Valid(WithMac(family::Template(64, 0), 0x3001))[63]) +
                      "\nnot valid for its driver: the address is a group address\n"}),
    test::ByName());

TEST(Check, LedgerNamesTheRecordOfEachPort)
{
    const std::string machine = DefaultBench();
    const std::string ledger = test::NewLedger(test::temp_dir() + "/ledger.db");
    const std::string eep = std::string(MACSTAMP_SOURCE_DIR) + "/examples/82546eb-256.eep";
    // The check below needs the record this run leaves in the ledger, so the test stops here if
    // programming fails.
    ASSERT_EQ(
        family::Sim(machine, {"--ledger", ledger, "--station", "bench-1", "-a", "2", "-i", eep}, test::kMac + "\n")
            .status,
        0);
    // No station is given this time: the "bench-1" in the output has to come from the record. The
    // expected text is a regular expression because the time of programming varies.
    const test::RunResult r = family::Sim(machine, {"--ledger", ledger, "-a", "2", "--check"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The run put both ports' addresses on record: port B's is the stored
    // one with bit 0 of its last octet flipped, C3 giving C2.
    EXPECT_TRUE(std::regex_search(r.out, std::regex("\nport A 00:30:48:A1:B2:C3: record 1, programmed at bench-1 on "
                                                    "[0-9T:Z-]+ \\(adapter 01:00.0\\)\nport B 00:30:48:A1:B2:C2: "
                                                    "record 1, programmed at bench-1 on [0-9T:Z-]+ \\(adapter "
                                                    "01:00.0\\)\nvalid for its driver\n$")))
        << r.out;
}

// What --save writes, -i takes back: the same address programmed from it
// leaves the EEPROM as it was.
class SaveTest : public ::testing::TestWithParam<int> {};

TEST_P(SaveTest, RoundTripLeavesTheEepromUnchanged)
{
    const int adapter = GetParam();
    const std::string machine = DefaultBench();
    const std::string dir = test::temp_dir();
    const std::string saved = dir + "/saved.eep";
    // Read before any run, as the reference for both the saved file and the final state.
    const Words before = test::SavedWords(machine, static_cast<size_t>(adapter));
    const test::RunResult r = family::Sim(machine, {"-a", std::to_string(adapter), "--save", saved});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(test::read_file(saved), test::EepText(before, before.size()));
    // Twelve hex digits and the terminating NUL.
    char mac[13];
    // Low byte first undoes the word order: 0x3000, 0x0048, 0x0100 gives 003048000001.
    std::snprintf(mac, sizeof mac, "%02X%02X%02X%02X%02X%02X", before[0] & 0xFF, before[0] >> 8, before[1] & 0xFF,
                  before[1] >> 8, before[2] & 0xFF, before[2] >> 8);
    // Programming puts the typed address into the image, so the part's own address must be entered
    // again for the words to come out the same.
    const test::RunResult again =
        family::Sim(machine, {"-a", std::to_string(adapter), "-i", saved}, std::string(mac) + "\n");
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(test::SavedWords(machine, static_cast<size_t>(adapter)), before);
}

// Adapter 0 is an 8255x with 64 words and adapter 2 an 82546 with 256, so both part sizes and both
// checksum rules are covered.
INSTANTIATE_TEST_SUITE_P(DefaultBench, SaveTest, ::testing::Values(0, 2),
                         [](const testing::TestParamInfo<int> &p) { return "Adapter" + std::to_string(p.param); });

TEST(Save, RefusesAnExistingFile)
{
    const std::string machine = DefaultBench();
    const std::string saved = test::write_file(test::temp_dir() + "/saved.eep", "kept\n");
    const test::RunResult r = family::Sim(machine, {"-a", "0", "--save", saved});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "macstamp: cannot create " + saved + ": File exists\n");
    // The error alone would not show that the file was left untouched; its content must survive
    // too.
    EXPECT_EQ(test::read_file(saved), "kept\n");
}

}  // namespace
