#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "adapter/adapter.h"
#include "hw/hw.h"
#include "pin_fake.h"
#include "seeprom/seeprom.h"

namespace {

class PinTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EEPORT = pinfake::kPort;
        NIC_Type = 0;
        ROMSize = 64;
        EEPROM_Type = 0;
    }
};

// The clock on which the dummy zero first shows counts the address bits; any
// count but 6 is taken for an 8-bit part, and none within 8 clocks for 6.
TEST_F(PinTest, SizeProbe)
{
    struct {
        int zero_at;
        uint16_t size;
        int probe_clocks;
    } cases[] = {
        {1, 256, 1}, {2, 256, 2}, {5, 256, 5}, {6, 64, 6}, {7, 256, 7}, {8, 256, 8}, {0, 64, 8},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("dummy zero at clock " + std::to_string(c.zero_at));
        pinfake::Reset({c.zero_at});
        ROMSize = c.size == 64 ? 256 : 64;
        EEPROM_Type = c.size == 64 ? 1 : 0;
        GetEEPROMSize();
        EXPECT_EQ(ROMSize, c.size);
        EXPECT_EQ(EEPROM_Type, c.size == 64 ? 0 : 1);
        // READ, DI high on every probe clock, then 16 clocks to finish the word.
        ASSERT_EQ(pinfake::Frames().size(), 1u);
        EXPECT_EQ(pinfake::Frames()[0], "0110" + std::string(c.probe_clocks, '1') + std::string(16, '1'));
        EXPECT_EQ(pinfake::Writes().front(), 0);
        EXPECT_EQ(pinfake::Writes().back(), 0);
    }
}

std::string Bits(unsigned value, int n)
{
    std::string s;
    for (int i = n - 1; i >= 0; --i) s += (value >> i) & 1 ? '1' : '0';
    return s;
}

// The simulated part fails every word alike; this one fails only word k.
TEST_F(PinTest, WriteStopsAtTheFailingWordAndStillSendsEwds)
{
    static uint16_t buf[256];
    for (unsigned i = 0; i < 256; ++i) buf[i] = static_cast<uint16_t>(0x3000 + i * 7);
    for (int k : {63, 10, 0}) {
        SCOPED_TRACE("word " + std::to_string(k));
        pinfake::Reset({0, k});
        testing::internal::CaptureStdout();
        uint8_t result = WriteDatab(buf);
        std::fflush(stdout);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), " Timeout1!");
        EXPECT_EQ(result, 0);
        const auto &frames = pinfake::Frames();
        ASSERT_EQ(frames.size(), static_cast<size_t>(k) + 3);
        EXPECT_EQ(frames.front(), "0100111111");
        for (int i = 0; i <= k; ++i) EXPECT_EQ(frames[i + 1], "0101" + Bits(i, 6) + Bits(buf[i], 16));
        EXPECT_EQ(frames.back(), "0100000000");
        EXPECT_EQ(pinfake::Writes().back(), 0);
    }
}

}  // namespace
