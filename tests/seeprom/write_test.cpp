// The image write, checked on what the simulated part decoded and holds.
#include <array>
#include <cstdio>

#include "one_controller.h"
#include "seeprom/seeprom.h"

namespace seeprom_test {
namespace {

using sim::EepromCommand;

std::array<uint16_t, 256> Image()
{
    std::array<uint16_t, 256> buf{};
    for (unsigned i = 0; i < buf.size(); ++i) buf[i] = static_cast<uint16_t>(0xC000u ^ (i * 0x0101u) ^ (i << 3));
    return buf;
}

uint8_t Write(Flavour f, const uint16_t *buf) { return f == Flavour::Byte ? WriteDatab(buf) : WriteDatadw(buf); }

using WriteTest = BenchTest;

using FullWriteTest = EveryPartTest;

TEST_P(FullWriteTest, ImageLandsInThePart)
{
    const auto [f, words] = GetParam();
    Load(f, words);
    auto buf = Image();
    testing::internal::CaptureStdout();
    uint8_t result = Write(f, buf.data());
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(result, 1);
    EXPECT_EQ(Eeprom().words(), std::vector<uint16_t>(buf.begin(), buf.begin() + words));
    EXPECT_FALSE(Eeprom().write_enabled());
    EXPECT_EQ(Eeprom().timing_violations(), 0u) << Describe(Eeprom().commands());
    if (f == Flavour::Eecd) {
        EXPECT_EQ(Eecd() & EE_REQ, 0u);
    }

    // One EWEN, word i to address i (never a buffer word past the
    // part's size), one EWDS, then every word read back.
    auto cmds = Commands(Eeprom());
    ASSERT_EQ(cmds.size(), 2 * words + 2) << Describe(cmds);
    EXPECT_EQ(cmds.front().kind, EepromCommand::Kind::Ewen);
    EXPECT_EQ(cmds[words + 1].kind, EepromCommand::Kind::Ewds);
    for (unsigned i = 0; i < words; ++i) {
        ASSERT_EQ(cmds[i + 1].kind, EepromCommand::Kind::Write) << i;
        ASSERT_EQ(cmds[i + 1].address, i);
        ASSERT_EQ(cmds[i + 1].data, buf[i]);
        ASSERT_EQ(cmds[words + 2 + i].kind, EepromCommand::Kind::Read) << i;
        ASSERT_EQ(cmds[words + 2 + i].address, i);
    }
}

INSTANTIATE_TEST_SUITE_P(Parts, FullWriteTest, ::testing::ValuesIn(EveryPart()), PartName);

TEST_F(WriteTest, TimeoutStopsAtTheFailingWord)
{
    struct {
        const char *fault;
        const char *out;
    } cases[] = {
        {"never_busy", " Timeout1!"},
        {"stuck_busy", " Timeout2!"},
    };
    for (Flavour f : {Flavour::Byte, Flavour::Eecd}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(Name(f)) + " " + c.fault);
            Load(f, 64, {c.fault});
            auto buf = Image();
            testing::internal::CaptureStdout();
            uint8_t result = Write(f, buf.data());
            std::fflush(stdout);
            EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out);
            EXPECT_EQ(result, 0);
            if (f == Flavour::Eecd) {
                EXPECT_EQ(Eecd() & EE_REQ, 0u);
            }
            auto cmds = Commands(Eeprom());
            ASSERT_GE(cmds.size(), 3u) << Describe(cmds);
            EXPECT_EQ(cmds[0].kind, EepromCommand::Kind::Ewen);
            EXPECT_EQ(cmds[1].kind, EepromCommand::Kind::Write);
            EXPECT_EQ(cmds[1].address, 0);
            // Nothing after word 0 but the closing EWDS.
            ASSERT_EQ(cmds.size(), 3u) << Describe(cmds);
            if (std::string(c.fault) == "never_busy") {
                EXPECT_EQ(cmds[2].kind, EepromCommand::Kind::Ewds);
                EXPECT_FALSE(Eeprom().write_enabled());
            }
        }
    }
}

}  // namespace
}  // namespace seeprom_test
