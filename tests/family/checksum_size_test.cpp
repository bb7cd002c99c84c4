// Where each family's driver looks for the checksum, how each controller
// reports its part's size, and the SPI part no Microwire code may clock.
// The expected images come from the drivers' own rules, written out here.
#include <gtest/gtest.h>

#include <string>

#include "family/family_bench.h"
#include "sim/machine.h"
#include "support/param_names.h"

namespace {

using test::Words;

// e100 (e100_eeprom_load): the words of the whole part sum to 0xBABA, the
// checksum in the last word. e1000 (e1000_validate_eeprom_checksum): words 0
// to 0x3F sum to 0xBABA, whatever the size of the part.
enum class Driver { E100, E1000 };

Words DriverImage(const Words &tmpl, size_t size, Driver driver)
{
    return driver == Driver::E100 ? test::ProgrammedE100(tmpl, size) : test::Programmed(tmpl, size);
}

uint16_t SumOf(const Words &w, size_t count)
{
    uint16_t sum = 0;
    for (size_t i = 0; i < count; ++i) sum = static_cast<uint16_t>(sum + w[i]);
    return sum;
}

struct ChecksumCase {
    const char *name;
    uint16_t device_id;
    Driver driver;
    int words;
    uint16_t tail;  // words 64 and up of the template
};

class ChecksumTest : public ::testing::TestWithParam<ChecksumCase> {};

TEST_P(ChecksumTest, LandsWhereTheDriverLooks)
{
    const ChecksumCase &c = GetParam();
    const size_t size = static_cast<size_t>(c.words);
    const Words tmpl = family::Template(size, c.tail);
    const std::string dir = test::temp_dir();
    const std::string eep = test::write_file(dir + "/t.eep", test::EepText(tmpl, size));
    const std::string machine = family::BenchFile({family::Controller(c.device_id, c.words)});
    const test::RunResult r = family::Sim(machine, {"-a", "0", "-i", eep}, test::kMac + "\n");
    ASSERT_EQ(r.status, 0) << r.err;
    const Words part = test::SavedWords(machine, 0);
    EXPECT_EQ(part, DriverImage(tmpl, size, c.driver));
    if (c.driver == Driver::E100) {
        EXPECT_EQ(SumOf(part, size), 0xBABA);
        // Word 63 of a 93C66 is no checksum for this driver: the template's.
        if (size == 256) {
            EXPECT_EQ(part[63], tmpl[63]);
        }
    } else {
        EXPECT_EQ(SumOf(part, 64), 0xBABA);
    }
}

// A zero tail makes the whole of a 93C66 sum to what words 0 to 63 sum to,
// and so hides a checksum in the wrong word; the 0xFFFF tail shows it.
INSTANTIATE_TEST_SUITE_P(
    Families, ChecksumTest,
    ::testing::Values(ChecksumCase{"Fast82559Words64", 0x1229, Driver::E100, 64, 0},
                      ChecksumCase{"Fast82559Words256ZeroTail", 0x1229, Driver::E100, 256, 0x0000},
                      ChecksumCase{"Fast82559Words256ErasedTail", 0x1229, Driver::E100, 256, 0xFFFF},
                      ChecksumCase{"CnrIch4Words256ErasedTail", 0x103A, Driver::E100, 256, 0xFFFF},
                      ChecksumCase{"Gc82544Words256ErasedTail", 0x100D, Driver::E1000, 256, 0xFFFF},
                      ChecksumCase{"Gig82540Words256ErasedTail", 0x100E, Driver::E1000, 256, 0xFFFF},
                      ChecksumCase{"Gig82546Words256ZeroTail", 0x1010, Driver::E1000, 256, 0x0000},
                      ChecksumCase{"Gig82541Words256ErasedTail", 0x1076, Driver::E1000, 256, 0xFFFF},
                      ChecksumCase{"Gig82547Words256ZeroTail", 0x1019, Driver::E1000, 256, 0x0000}),
    test::ByName());

// The size each controller reports, both ways: the 82541/82547 in EECD bit
// 10 (address bits), the 82540/82545/82546 in bit 9. A machine file's
// eecd_set/eecd_clear stands for a board strapped the other way.
struct SizeCase {
    const char *name;
    uint16_t vendor_id;
    uint16_t device_id;
    int words;
    const char *eecd_set;
    const char *eecd_clear;
    size_t words_read;
};

class SizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(SizeTest, DumpCoversThePart)
{
    const SizeCase &c = GetParam();
    test::PciFunction f = family::Controller(c.device_id, c.words);
    f.vendor_id = c.vendor_id;
    nlohmann::json doc = test::MachineDoc({f});
    if (c.eecd_set[0] != '\0') doc["functions"][0]["eeprom_port"]["eecd_set"] = c.eecd_set;
    if (c.eecd_clear[0] != '\0') doc["functions"][0]["eeprom_port"]["eecd_clear"] = c.eecd_clear;
    const std::string machine = test::write_file(test::temp_dir() + "/bench.json", doc.dump());
    const test::RunResult r = family::Sim(machine, {"-a", "0", "-d"}, "\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, test::Dump(Words(c.words_read, 0xFFFF)));
}

INSTANTIATE_TEST_SUITE_P(
    Controllers, SizeTest,
    ::testing::Values(SizeCase{"Gig82541EiWords256", 0x8086, 0x1013, 256, "", "", 256},
                      SizeCase{"Gig82541GiWords64", 0x8086, 0x1076, 64, "", "", 64},
                      SizeCase{"Gig82547EiOemVendorWords256", OEM_VENDOR_ID, 0x1019, 256, "", "", 256},
                      // Device OEM_VENDOR_ID is an 82547EI: bit 10 counts, bit 9 does not.
                      SizeCase{"Gig82547EiOemDeviceBit10", 0x8086, OEM_VENDOR_ID, 256, "0x00000400", "0x00000200", 256},
                      SizeCase{"Gig82547EiOemDeviceBit9Only", 0x8086, OEM_VENDOR_ID, 64, "0x00000200", "", 64},
                      // The 82540 has no size in bit 10: its bit 9 says 64 words.
                      SizeCase{"Gig82540Bit10Only", 0x8086, 0x100E, 64, "0x00000400", "", 64}),
    test::ByName());

// An SPI part on an 82541/82547 (EECD bit 13) is refused before anything
// reaches it, for a programming run as for a dump.
TEST(SpiPart, RefusedBeforeAnythingIsWritten)
{
    for (const std::vector<std::string> &action :
         {std::vector<std::string>{"-i", test::kExampleEep64}, std::vector<std::string>{"-d"}}) {
        test::PciFunction f = family::Controller(0x1076, 64);
        f.data = {0x1234, 0x5678};
        nlohmann::json doc = test::MachineDoc({f});
        doc["functions"][0]["eeprom_port"]["eecd_set"] = "0x00002000";
        const std::string machine = test::write_file(test::temp_dir() + "/bench.json", doc.dump());
        const std::string before = test::read_file(machine);
        std::vector<std::string> args = {"-a", "0"};
        args.insert(args.end(), action.begin(), action.end());
        const test::RunResult r = family::Sim(machine, args, test::kMac + "\n");
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "macstamp: adapter 0 (00:03.0) has an SPI EEPROM; only Microwire parts can be programmed\n");
        EXPECT_EQ(test::read_file(machine), before);
    }
}

// The bus log of a part slower than the completion wait: the write disable
// comes once the cycle has ended, and the part takes it.
TEST(SlowPartBusLog, WriteDisableIsTaken)
{
    nlohmann::json doc = sim::Machine::default_bench();
    doc["functions"][1]["eeprom"]["write_cycle_us"] = 45000;
    const std::string dir = test::temp_dir();
    const std::string machine = test::write_file(dir + "/bench.json", doc.dump());
    const std::string log = dir + "/bus.log";
    const test::RunResult r = test::run_sim({"--machine", machine, "--bus-log", log, "-a", "1", "-i",
                                             std::string(MACSTAMP_SOURCE_DIR) + "/examples/82540em-64.eep"},
                                            test::kMac + "\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, test::kBanner + "\nPlease scan MAC for LAN 2: \n Timeout2! Write fail!");
    EXPECT_EQ(r.err, "");
    const std::string bus = test::read_file(log);
    EXPECT_EQ(bus.find("REFUSED"), std::string::npos) << bus;
    EXPECT_NE(bus.find("EWDS"), std::string::npos) << bus;
}

}  // namespace
