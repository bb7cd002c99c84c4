// The controllers' EEPROM control registers, reached through port accesses:
// the byte-wide register and EECD with its request/grant handshake.
#include "port_machines.h"

namespace {

using namespace simtest;
using Kind = sim::EepromCommand::Kind;

// An 82540EM at 00:05.0, EECD at I/O BAR 0x18 (0xC000), its part holding
// 1111 2222 3333 BEEF.
test::PciFunction eecd_nic(unsigned words = 64)
{
    test::PciFunction f = test::NicEecd(0, 5, 0x100E, 0x0000C001, 0, 0x18);
    f.words = static_cast<int>(words);
    f.data = {0x1111, 0x2222, 0x3333, 0xBEEF};
    return f;
}

size_t reads_logged(const sim::Eeprom93 &part)
{
    size_t n = 0;
    for (const auto &c : part.commands()) n += c.kind == Kind::Read;
    return n;
}

// ---- byte-wide register ----

constexpr const char *kByteBench = R"({"functions": [{"bus": 0, "device": 3,
  "vendor_id": "0x8086", "device_id": "0x1229",
  "config": {"0x14": "0x0000E003"},
  "eeprom_port": {"style": "byte", "bar": "0x14", "offset": "0x0E"},
  "eeprom": {"words": 64, "data": ["0x3000", "0xA148", "0xC3B2"], "write_cycle_us": 100}}]})";

TEST(ByteRegister, SitsAtBarWithLowBitsClearedPlusOffset)
{
    auto m = attach_machine(kByteBench);
    EXPECT_EQ(m->io_base(0), 0xE000);
    ByteWire wire(0xE00E);
    EXPECT_EQ(wire.read_word(6, 1), 0xA148);
    EXPECT_EQ(wire.read_word(6, 2), 0xC3B2);
    EXPECT_EQ(wire.read_word(6, 40), 0xFFFF);  // missing data words are erased
    // The same lines one byte off reach nothing.
    ByteWire off_by_one(0xE00F);
    EXPECT_EQ(off_by_one.read_word(6, 1), 0x0000);
    EXPECT_EQ(reads_logged(*m->eeprom(0)), 3u);
}

TEST(ByteRegister, ReadsBackTheLinesAndShowsDo)
{
    auto m = attach_machine(kByteBench);
    // CS low: the part's DO floats and reads 1; only SK, CS and DI are stored.
    myoutpb(0xE00E, 0xF5);
    EXPECT_EQ(myinpb(0xE00E), SK | DI | DO);
    myoutpb(0xE00E, 0);
    EXPECT_EQ(myinpb(0xE00E), DO);
    // The rest of the controller's window reads 0; outside it nothing answers.
    EXPECT_EQ(myinpb(0xE000), 0);
    EXPECT_EQ(myinpb(0xE040), 0xFF);
}

TEST(ByteRegister, WriteCycleIsBusyOnTheSimulatedClock)
{
    auto m = attach_machine(kByteBench);
    ByteWire wire(0xE00E);
    wire.ewen(6);
    wire.write_word(6, 5, 0x1234);
    // Status: CS up again, DO low while the part programs.
    wire.select();
    uint64_t started = m->now_ns();
    int polls = 0;
    while (!(myinpb(0xE00E) & DO) && polls < 1000) ++polls;
    wire.deselect();
    EXPECT_GT(polls, 90);
    EXPECT_LE(m->now_ns() - started, 101'000u);
    EXPECT_EQ(wire.read_word(6, 5), 0x1234);
}

// ---- EECD ----

TEST(Eecd, PresentAndSizeBits)
{
    struct Case {
        unsigned words;
        uint32_t size_bit;
    };
    for (Case c : {Case{64, 0}, Case{256, SIZE}}) {
        auto m = attach_machine(test::MachineDoc({eecd_nic(c.words)}));
        EEPORT = 0xC000;
        uint32_t v = myinpdw(0x10);
        EXPECT_EQ(v & (PRES | SIZE), PRES | c.size_bit) << c.words;
        // SIZE and PRES are read-only.
        myoutpdw(0x10, c.size_bit ^ SIZE);
        EXPECT_EQ(myinpdw(0x10) & (PRES | SIZE), PRES | c.size_bit) << c.words;
    }
}

TEST(Eecd, GrantFollowsRequest)
{
    auto m = attach_machine(test::MachineDoc({eecd_nic()}));
    EEPORT = 0xC000;
    EXPECT_EQ(myinpdw(0x10) & (REQ | GNT), 0u);
    myoutpdw(0x10, REQ);
    EXPECT_EQ(myinpdw(0x10) & (REQ | GNT), REQ | GNT);
    EXPECT_EQ(m->eecd(0) & GNT, GNT);
    myoutpdw(0x10, 0);
    EXPECT_EQ(myinpdw(0x10) & (REQ | GNT), 0u);
}

TEST(Eecd, GrantShowsAfterGrantAfterReads)
{
    test::PciFunction nic = eecd_nic();
    nic.grant_after = 3;
    auto m = attach_machine(test::MachineDoc({nic}));
    EEPORT = 0xC000;
    myoutpdw(0x10, REQ);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(myinpdw(0x10) & GNT, 0u) << "read " << i;
    EXPECT_EQ(myinpdw(0x10) & GNT, GNT);
    // A new request waits again.
    myoutpdw(0x10, 0);
    myoutpdw(0x10, REQ);
    EXPECT_EQ(myinpdw(0x10) & GNT, 0u);
}

TEST(Eecd, LinesReachThePartOnlyWhileGranted)
{
    test::PciFunction nic = eecd_nic();
    nic.grant_after = 2;
    auto m = attach_machine(test::MachineDoc({nic}));
    sim::Eeprom93 &part = *m->eeprom(0);
    EEPORT = 0xC000;

    // Software that skips the handshake clocks into nothing and reads ones.
    EecdWire bare(0);
    EXPECT_EQ(bare.read_word(6, 3), 0xFFFF);
    EXPECT_TRUE(part.commands().empty());

    // With REQ up but before GNT, writes alone still do not reach the part.
    EecdWire asking(REQ);
    asking.set(0);
    asking.select();
    for (int i = 8; i >= 0; --i) {  // READ of word 3, clocked without looking at DO
        uint32_t di = (0b110000011u >> i & 1) ? DI : 0;
        asking.set(CS | di);
        asking.set(CS | SK | di);
        asking.set(CS | di);
    }
    asking.deselect();
    EXPECT_TRUE(part.commands().empty());

    // Two EECD reads later the controller grants, and the same command works.
    EXPECT_EQ(myinpdw(0x10) & GNT, 0u);
    EXPECT_EQ(myinpdw(0x10) & GNT, 0u);
    EXPECT_EQ(myinpdw(0x10) & GNT, GNT);
    EXPECT_EQ(asking.read_word(6, 3), 0xBEEF);
    ASSERT_EQ(part.commands().size(), 1u);
    EXPECT_EQ(part.commands()[0].kind, Kind::Read);
    EXPECT_EQ(part.commands()[0].address, 3);

    // Dropping REQ hands the lines back.
    myoutpdw(0x10, 0);
    EXPECT_EQ(bare.read_word(6, 3), 0xFFFF);
    EXPECT_EQ(part.commands().size(), 1u);
}

TEST(Eecd, NoGrantFaultNeverGrants)
{
    test::PciFunction nic = eecd_nic();
    nic.faults = {"no_grant"};
    auto m = attach_machine(test::MachineDoc({nic}));
    EEPORT = 0xC000;
    EecdWire wire(REQ);
    wire.set(0);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(myinpdw(0x10) & GNT, 0u);
    EXPECT_EQ(wire.read_word(6, 3), 0xFFFF);
    EXPECT_TRUE(m->eeprom(0)->commands().empty());
}

TEST(Eecd, WriteThroughEecdLandsInThePart)
{
    test::PciFunction nic = eecd_nic();
    nic.write_cycle_us = 100;
    auto m = attach_machine(test::MachineDoc({nic}));
    EEPORT = 0xC000;
    EecdWire wire(REQ);
    wire.set(0);
    wire.ewen(6);
    wire.write_word(6, 9, 0x5AA5);
    wire.select();
    int polls = 0;
    while (!wire.dout() && polls < 1000) ++polls;
    wire.deselect();
    // Each poll is two port accesses, 2 us.
    EXPECT_GE(polls, 45);
    EXPECT_LE(polls, 51);
    EXPECT_EQ(m->eeprom(0)->words()[9], 0x5AA5);
}

TEST(Eecd, OtherRegistersAndAccessWidths)
{
    auto m = attach_machine(test::MachineDoc({eecd_nic()}));
    EEPORT = 0xC000;
    // IOADDR holds what was written; other registers read 0 and keep nothing.
    OutDWord(0xC000, 0x08);
    EXPECT_EQ(in_dword(0xC000), 0x08u);
    OutDWord(0xC004, 0xFFFFFFFF);
    EXPECT_EQ(in_dword(0xC004), 0u);
    EXPECT_EQ(myinpdw(0x10) & (REQ | CS), 0u);
    // IOADDR and IODATA decode dword accesses only.
    myoutpb(0xC000, 0x10);
    EXPECT_EQ(myinpb(0xC004), 0);
    EXPECT_EQ(in_dword(0xC000), 0x10u);  // left by the myinpdw above, not by the byte write
}

}  // namespace
