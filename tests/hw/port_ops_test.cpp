// The seven port operations: exact widths, ports, values and order of the
// accesses each one makes, recorded by the simulated machine.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "hw/hw.h"
#include "sim/machine.h"

namespace {

using Kind = sim::PortAccess::Kind;

// One expected entry of the access log. For a read, value is what the read returned, so results
// are checked along with the ports.
struct Access {
    Kind kind;
    uint16_t port;
    uint32_t value;
};

// Two controllers with EECD, so that register reads return something real.
class PortOps : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        machine_ = sim::Machine::from_json(nlohmann::json::parse(R"({"functions": [
          {"bus": 0, "device": 5, "vendor_id": "0x8086", "device_id": "0x100E",
           "config": {"0x18": "0x0000C001"}, "eeprom_port": {"style": "eecd", "bar": "0x18"},
           "eeprom": {"words": 64}},
          {"bus": 1, "device": 0, "vendor_id": "0x8086", "device_id": "0x1010",
           "config": {"0x20": "0x0000D001"}, "eeprom_port": {"style": "eecd", "bar": "0x20"},
           "eeprom": {"words": 256}}]})"),
                                           error);
        // from_json signals failure with a null pointer and a text in error. The machine must
        // exist before it is attached and switched to recording.
        ASSERT_NE(machine_, nullptr) << error;
        sim::attach(machine_.get());
        machine_->record_accesses = true;
        // EEPORT is a global of the program and outlives the fixture, so it is set again for each
        // test. 0xC000 is the first controller's BAR 0x0000C001 without its I/O flag in bit 0.
        EEPORT = 0xC000;
    }
    // Runs before the fixture's members are destroyed, so the port operations are not left
    // pointing at a deleted machine.
    void TearDown() override { sim::attach(nullptr); }

    void expect_accesses(const std::vector<Access> &expected)
    {
        const auto &got = machine_->accesses;
        // A wrong length ends the comparison here, which keeps the index into expected within
        // range.
        ASSERT_EQ(got.size(), expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].kind, expected[i].kind) << "access " << i;
            EXPECT_EQ(got[i].port, expected[i].port) << "access " << i;
            EXPECT_EQ(got[i].value, expected[i].value) << "access " << i;
        }
    }

    std::unique_ptr<sim::Machine> machine_;
};

TEST_F(PortOps, DelayWritesTwicePerUnitToPort80)
{
    struct Case {
        uint16_t time;
        size_t writes;
        uint8_t byte;
    };
    // In each row both the number of writes and the byte written are twice the time: 5 gives 10
    // writes of 0x0A, 20 gives 40 writes of 0x28. A time of 0 touches no port at all.
    for (Case c : {Case{5, 10, 0x0A}, Case{10, 20, 0x14}, Case{20, 40, 0x28}, Case{0, 0, 0}}) {
        // The log grows until it is cleared, so each row needs an empty one.
        machine_->accesses.clear();
        Delay(c.time);
        expect_accesses(std::vector<Access>(c.writes, Access{Kind::Out8, 0x80, c.byte}));
    }
}

TEST_F(PortOps, IndirectWriteSelectsThenWrites)
{
    myoutpdw(0x10, 0x00000046);
    expect_accesses({{Kind::Out32, 0xC000, 0x10}, {Kind::Out32, 0xC004, 0x46}});
}

TEST_F(PortOps, IndirectReadsSelectEveryTime)
{
    uint32_t first = myinpdw(0x10);
    uint32_t second = myinpdw(0x10);
    // PRES shows, SIZE is clear for the 64-word part, DO floats high.
    EXPECT_EQ(first, 0x108u);
    // The select write must come again although the register is unchanged. Four accesses are
    // expected, not three.
    EXPECT_EQ(second, first);
    expect_accesses({{Kind::Out32, 0xC000, 0x10},
                     {Kind::In32, 0xC004, first},
                     {Kind::Out32, 0xC000, 0x10},
                     {Kind::In32, 0xC004, second}});
}

TEST_F(PortOps, ChangedEeportIsUsedAtTheNextAccess)
{
    myinpdw(0x10);
    // Moves to the second controller, whose BAR holds 0x0000D001. Its register reads 0x308 where
    // the first gave 0x108, the difference being the SIZE bit.
    EEPORT = 0xD000;
    uint32_t v = myinpdw(0x10);
    myoutpdw(0x10, 0x40);
    EXPECT_EQ(v, 0x308u);  // the 256-word part
    expect_accesses({{Kind::Out32, 0xC000, 0x10},
                     {Kind::In32, 0xC004, 0x108},
                     {Kind::Out32, 0xD000, 0x10},
                     {Kind::In32, 0xD004, 0x308},
                     {Kind::Out32, 0xD000, 0x10},
                     {Kind::Out32, 0xD004, 0x40}});
    // IODATA's port is formed in 16 bits.
    machine_->accesses.clear();
    // 0xFFFE + 4 is 0x10002, which wraps to port 0x0002.
    EEPORT = 0xFFFE;
    myoutpdw(0x10, 1);
    expect_accesses({{Kind::Out32, 0xFFFE, 0x10}, {Kind::Out32, 0x0002, 1}});
}

TEST_F(PortOps, DirectOperationsAreOneAccessOfTheirWidth)
{
    uint32_t v = 0;
    EXPECT_EQ(myinpb(0x1234), 0xFF);  // nothing answers
    myoutpb(0xE00E, 0x07);
    // 0x80002800 is the enable bit with device 5 in bits 11 to 15 (5 << 11 = 0x2800), on bus 0,
    // register 0. The read through 0xCFC then gives the device ID in the upper half and the vendor
    // ID in the lower.
    OutDWord(0xCF8, 0x80002800);
    InDWord(0xCFC, &v);
    EXPECT_EQ(v, 0x100E8086u);
    expect_accesses({{Kind::In8, 0x1234, 0xFF},
                     {Kind::Out8, 0xE00E, 0x07},
                     {Kind::Out32, 0xCF8, 0x80002800},
                     {Kind::In32, 0xCFC, 0x100E8086}});
}

}  // namespace
