// The 93C46/93C66 model driven pin by pin, the way a controller's software
// bit-bangs it: DI set with SK low, SK raised (the part takes DI, DO changes),
// DO sampled while SK is high, SK lowered.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "sim/eeprom93.h"
#include "support/param_names.h"

namespace {

using Kind = sim::EepromCommand::Kind;

constexpr unsigned kRead = 0b10, kWrite = 0b01, kErase = 0b11;
constexpr uint64_t kStepNs = 1000;  // each pin change, as one port write

struct Pins {
    sim::Eeprom93 rom;
    uint64_t t = 0;
    bool cs = false, sk = false, di = false;

    explicit Pins(unsigned words = 64, uint32_t cycle_us = 3000) : rom(words, cycle_us) {}

    void set(bool c, bool s, bool d)
    {
        cs = c, sk = s, di = d;
        rom.drive(cs, sk, di, t);
        t += kStepNs;
    }
    bool dout() const { return rom.data_out(t); }
    void select() { set(true, false, false); }
    void deselect() { set(false, false, false); }
    void wait_us(uint64_t us) { t += us * 1000; }

    // One bit in; returns DO as seen while SK is high.
    bool clock(bool bit)
    {
        set(true, false, bit);
        set(true, true, bit);
        const bool seen = dout();
        set(true, false, bit);
        return seen;
    }
    // n bits MSB first; DO after each bit into out, if given.
    void send(uint32_t bits, unsigned n, std::vector<bool> *out = nullptr)
    {
        for (unsigned i = n; i-- > 0;) {
            const bool seen = clock((bits >> i) & 1);
            if (out) out->push_back(seen);
        }
    }
    uint16_t receive16()
    {
        uint16_t w = 0;
        for (int i = 0; i < 16; ++i) w = static_cast<uint16_t>(w << 1 | clock(false));
        return w;
    }
    // Start bit, opcode and address; DO after each address bit into out.
    void header(unsigned op, unsigned address, std::vector<bool> *out = nullptr)
    {
        send(1, 1);
        send(op, 2);
        send(address, rom.address_bits(), out);
    }
    // The 00-prefixed instructions: the top two address bits select one.
    void extended(unsigned sel, std::vector<bool> *out = nullptr)
    {
        header(0b00, sel << (rom.address_bits() - 2), out);
    }

    // Selects the part and sends a READ header; DO after each address bit.
    std::vector<bool> start_read(unsigned address)
    {
        std::vector<bool> seen;
        select();
        header(kRead, address, &seen);
        return seen;
    }

    uint16_t read(unsigned address)
    {
        select();
        header(kRead, address);
        const uint16_t w = receive16();
        deselect();
        return w;
    }
    void write(unsigned address, uint16_t data)
    {
        select();
        header(kWrite, address);
        send(data, 16);
        deselect();
    }
    void ewen() { select(), extended(0b11), deselect(); }
    void ewds() { select(), extended(0b00), deselect(); }
    // CS raised with no clocks: the ready/busy signal.
    bool status()
    {
        select();
        const bool ready = dout();
        deselect();
        return ready;
    }
    Kind last_kind() const { return rom.commands().back().kind; }
};

std::vector<uint16_t> pattern(unsigned words)
{
    std::vector<uint16_t> w(words);
    for (unsigned i = 0; i < words; ++i) w[i] = static_cast<uint16_t>(0x1357 * (i + 1) ^ 0xA55A);
    return w;
}

class SizeTest : public ::testing::TestWithParam<unsigned> {};
INSTANTIATE_TEST_SUITE_P(Parts, SizeTest, ::testing::Values(64u, 256u), test::PartSizeName);

TEST_P(SizeTest, ReadShowsDummyZeroAfterLastAddressBitThenTheWord)
{
    Pins p(GetParam());
    EXPECT_EQ(p.rom.address_bits(), GetParam() == 64 ? 6u : 8u);
    p.rom.words() = pattern(GetParam());
    for (unsigned a : {0u, 1u, GetParam() / 2 + 3, GetParam() - 1}) {
        p.select();
        std::vector<bool> seen;
        p.send(0b0001, 4);  // leading zeros before the start bit are ignored
        p.send(kRead, 2);
        p.send(a, p.rom.address_bits(), &seen);
        std::vector<bool> expect(p.rom.address_bits(), true);
        expect.back() = false;  // DO floats high until the dummy 0
        EXPECT_EQ(seen, expect) << "address " << a;
        EXPECT_EQ(p.receive16(), p.rom.words()[a]) << "address " << a;
        p.deselect();
        EXPECT_TRUE(p.dout());
        EXPECT_EQ(p.last_kind(), Kind::Read);
        EXPECT_EQ(p.rom.commands().back().address, a);
        EXPECT_EQ(p.rom.commands().back().data, p.rom.words()[a]);
    }
}

TEST_P(SizeTest, HeldCsReadsOnIntoTheNextWordAndWraps)
{
    Pins p(GetParam());
    p.rom.words() = pattern(GetParam());
    const unsigned last = GetParam() - 1;
    p.select();
    p.header(kRead, last);
    EXPECT_EQ(p.receive16(), p.rom.words()[last]);
    EXPECT_EQ(p.receive16(), p.rom.words()[0]);  // no second dummy bit
    EXPECT_EQ(p.receive16(), p.rom.words()[1]);
    p.deselect();
    EXPECT_EQ(p.rom.commands().size(), 3u);
}

TEST_P(SizeTest, WriteIsRefusedUntilEwenThenProgramsWithAutoErase)
{
    Pins p(GetParam());
    const unsigned a = GetParam() - 2;
    p.rom.words()[a] = 0xF0F0;
    EXPECT_FALSE(p.rom.write_enabled());  // powers up write-disabled

    p.write(a, 0x0F0F);
    EXPECT_EQ(p.rom.words()[a], 0xF0F0);
    EXPECT_FALSE(p.rom.busy(p.t));
    EXPECT_EQ(p.last_kind(), Kind::Refused);
    EXPECT_TRUE(p.status());

    p.ewen();
    EXPECT_TRUE(p.rom.write_enabled());
    p.write(a, 0x0F0F);  // neither AND nor OR of old and new: erased first
    EXPECT_EQ(p.last_kind(), Kind::Write);
    EXPECT_EQ(p.rom.commands().back().address, a);
    EXPECT_EQ(p.rom.commands().back().data, 0x0F0F);
    p.wait_us(3000);
    EXPECT_EQ(p.read(a), 0x0F0F);
    EXPECT_EQ(p.rom.words()[a], 0x0F0F);
    EXPECT_EQ(p.rom.words()[a - 1], 0xFFFF);
}

TEST(Eeprom93, EwdsDisablesAgain)
{
    Pins p;
    p.ewen();
    p.ewds();
    EXPECT_FALSE(p.rom.write_enabled());
    p.write(5, 0x1234);
    EXPECT_EQ(p.rom.words()[5], 0xFFFF);
    EXPECT_EQ(p.last_kind(), Kind::Refused);
}

TEST(Eeprom93, BusyFromCsFallForTheCycleTimeThenReady)
{
    Pins p(64, 500);
    p.ewen();
    p.select();
    p.header(kWrite, 7);
    p.send(0x1234, 16);
    p.wait_us(2000);  // CS held after the last data bit: the cycle has not started
    EXPECT_FALSE(p.rom.busy(p.t));
    const uint64_t t0 = p.t;
    p.deselect();
    EXPECT_TRUE(p.rom.busy(t0));
    EXPECT_TRUE(p.dout());  // CS low: DO floats high

    p.select();
    EXPECT_FALSE(p.dout());
    p.t = t0 + 500'000 - 1;
    EXPECT_FALSE(p.dout());
    p.t = t0 + 500'000;
    EXPECT_TRUE(p.dout());
    p.deselect();
    EXPECT_EQ(p.rom.commands().back().kind, Kind::StatusReady);

    // Polling by toggling CS: each window is one check, alike ones merged.
    p.write(8, 0x5678);
    p.wait_us(10);
    while (!p.status()) p.wait_us(50);  // 52 µs a poll, 10 µs in: 10 busy windows
    const auto &log = p.rom.commands();
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[log.size() - 3].kind, Kind::Write);
    EXPECT_EQ(log[log.size() - 2].kind, Kind::StatusBusy);
    EXPECT_EQ(log[log.size() - 2].count, 10u);
    EXPECT_EQ(log.back().kind, Kind::StatusReady);
    EXPECT_EQ(log.back().count, 1u);
}

TEST(Eeprom93, IgnoresInstructionsWhileBusy)
{
    Pins p;
    p.rom.words()[3] = 0xBEEF;
    p.ewen();
    p.write(2, 0x1111);
    EXPECT_EQ(p.start_read(3), std::vector<bool>(6, false));  // still the busy signal
    p.deselect();
    EXPECT_EQ(p.last_kind(), Kind::Refused);
    p.wait_us(3000);
    EXPECT_EQ(p.read(3), 0xBEEF);
}

TEST(Eeprom93, EraseEralAndWral)
{
    struct Case {
        const char *name;
        void (*issue)(Pins &);
        Kind kind;
        uint16_t word2, word9;
    };
    const Case cases[] = {
        {"ERASE", [](Pins &p) { p.select(), p.header(kErase, 2), p.deselect(); }, Kind::Erase, 0xFFFF, 0x0009},
        {"ERAL", [](Pins &p) { p.select(), p.extended(0b10), p.deselect(); }, Kind::Eral, 0xFFFF, 0xFFFF},
        {"WRAL", [](Pins &p) { p.select(), p.extended(0b01), p.send(0x3C3C, 16), p.deselect(); }, Kind::Wral, 0x3C3C,
         0x3C3C},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Pins p;
        for (unsigned i = 0; i < 64; ++i) p.rom.words()[i] = static_cast<uint16_t>(i);
        c.issue(p);  // refused while disabled
        EXPECT_EQ(p.last_kind(), Kind::Refused);
        EXPECT_EQ(p.rom.words()[2], 2);
        p.ewen();
        c.issue(p);
        EXPECT_EQ(p.last_kind(), c.kind);
        EXPECT_TRUE(p.rom.busy(p.t));
        p.wait_us(3000);
        EXPECT_EQ(p.read(2), c.word2);
        EXPECT_EQ(p.read(9), c.word9);
    }
}

TEST(Eeprom93, CutShortOrStartlessCommandsAreMalformedAndWriteNothing)
{
    Pins p;
    p.ewen();

    p.select();
    p.header(kWrite, 4);
    p.send(0x00, 7);  // CS drops after 7 of 16 data bits
    p.deselect();
    EXPECT_EQ(p.last_kind(), Kind::Malformed);
    EXPECT_EQ(p.rom.words()[4], 0xFFFF);
    EXPECT_FALSE(p.rom.busy(p.t));

    p.select();
    p.send(0b1, 1);
    p.send(kRead, 2);  // address never sent
    p.deselect();
    EXPECT_EQ(p.last_kind(), Kind::Malformed);

    p.select();
    p.send(0, 5);
    p.deselect();
    EXPECT_EQ(p.last_kind(), Kind::Malformed);
    EXPECT_EQ(p.rom.commands().size(), 4u);  // EWEN and the three above
}

TEST(Eeprom93, Faults)
{
    struct Case {
        const char *name;
        sim::EepromFaults faults;
        bool stored;                    // word in the array after the write
        bool busy_at_once, busy_later;  // status right after the write, and 1 s on
    };
    const Case cases[] = {
        {"none", {}, true, true, false},
        {"never_busy", {.never_busy = true}, true, false, false},
        {"stuck_busy", {.stuck_busy = true}, false, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Pins p;
        p.rom.faults = c.faults;
        p.ewen();
        p.write(1, 0x4321);
        EXPECT_EQ(p.status(), !c.busy_at_once);
        EXPECT_EQ(p.rom.busy(p.t), c.busy_at_once);
        p.wait_us(1'000'000);
        EXPECT_EQ(p.status(), !c.busy_later);
        EXPECT_EQ(p.rom.words()[1], c.stored ? 0x4321 : 0xFFFF);
    }
}

TEST(Eeprom93, AbsentPartDrivesNothingAndStoresNothing)
{
    Pins p;
    p.rom.faults.absent = true;
    p.rom.words()[0] = 0x0000;
    p.ewen();
    p.write(1, 0x0000);
    EXPECT_EQ(p.start_read(0), std::vector<bool>(6, true));  // no dummy 0
    EXPECT_EQ(p.receive16(), 0xFFFF);
    p.deselect();
    EXPECT_TRUE(p.status());
    EXPECT_FALSE(p.rom.write_enabled());
    EXPECT_EQ(p.rom.words()[1], 0xFFFF);
    EXPECT_TRUE(p.rom.commands().empty());
}

}  // namespace
