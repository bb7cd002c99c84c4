// The datasheet timing check of the EEPROM model: commands clocked at the
// 93LC46B minima pass, and each rule, broken alone, is reported as itself.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "sim/eeprom93_timing.h"
#include "support/param_names.h"
#include "tests/trace/waveform.h"

namespace {

using sim::TimingRule;
using Kind = sim::EepromCommand::Kind;

// READ of word 5 (start bit, opcode 10, 6 address bits), 16 clocks for the
// word, then a second READ after csl of CS low.
void two_reads(sim::Eeprom93 &rom, const test::Clocking &c, uint64_t csl)
{
    test::Waveform w;
    const uint64_t bits = (0b110ull << 6 | 5) << 16;
    const uint64_t end = test::command(w, 10'000, bits, 25, c);
    test::command(w, end + csl, bits, 25, c);
    w.play(rom);
}

std::set<std::string> broken_rules(const sim::Eeprom93 &rom)
{
    std::set<std::string> rules;
    for (const auto &cmd : rom.commands())
        if (cmd.kind == Kind::Timing) rules.insert(cmd.detail.substr(0, cmd.detail.find(':')));
    return rules;
}

struct TimingCase {
    const char *name;
    test::Clocking clock;
    uint64_t csl;
    std::set<std::string> expected;
};

const test::Clocking kAtMinima{.css = 100, .dis = 100, .skh = 250, .skl = 250, .dih = 100, .csh = 0};

const TimingCase kCases[] = {
    {"relaxed", {}, 1000, {}},
    {"every_rule_at_its_minimum", kAtMinima, 250, {}},
    {"sk_high_too_short", {.skh = 200}, 1000, {"tSKH"}},
    {"sk_low_too_short", {.dis = 100, .skh = 400, .skl = 150}, 1000, {"tSKL"}},
    {"clock_faster_than_2_mhz", {.dis = 100, .skh = 250, .skl = 200}, 1000, {"fSK"}},
    {"di_set_too_close_to_the_rise", {.dis = 50}, 1000, {"tDIS"}},
    {"di_changed_with_the_rise", {.dis = 0}, 1000, {"tDIS"}},
    {"di_held_too_briefly", {.dih = 50}, 1000, {"tDIH"}},
    {"first_clock_too_soon_after_cs", {.css = 50}, 1000, {"tCSS"}},
    {"cs_low_too_short", {}, 100, {"tCSL"}},
    {"cs_dropped_with_sk_high", {.cs_fall_with_sk_high = true}, 1000, {"tCSH"}},
};

class Timing : public testing::TestWithParam<TimingCase> {};

TEST_P(Timing, ReportsExactlyTheBrokenRule)
{
    const TimingCase &c = GetParam();
    sim::Eeprom93 rom(64);
    rom.words()[5] = 0x1234;
    two_reads(rom, c.clock, c.csl);
    EXPECT_EQ(broken_rules(rom), c.expected);
    EXPECT_EQ(rom.timing_violations() == 0, c.expected.empty());
    // The check only reports: the part still decodes what it was sent.
    int reads = 0;
    for (const auto &cmd : rom.commands())
        if (cmd.kind == Kind::Read) {
            ++reads;
            EXPECT_EQ(cmd.data, 0x1234);
        }
    EXPECT_EQ(reads, 2);
}

INSTANTIATE_TEST_SUITE_P(Rules, Timing, testing::ValuesIn(kCases), test::ByName());

TEST(Timing, ViolationNamesRuleMeasuredAndMinimum)
{
    sim::Eeprom93 rom(64);
    two_reads(rom, {.dis = 50}, 1000);
    ASSERT_GT(rom.timing_violations(), 0u);
    for (const auto &cmd : rom.commands()) {
        if (cmd.kind != Kind::Timing) continue;
        EXPECT_EQ(cmd.detail, "tDIS: DI setup to SK rise 50 ns, minimum 100 ns");
        break;
    }
}

TEST(Timing, MissingPartChecksNothing)
{
    sim::Eeprom93 rom(64);
    rom.faults.absent = true;
    two_reads(rom, {.skh = 10, .skl = 10}, 10);
    EXPECT_EQ(rom.timing_violations(), 0u);
}

}  // namespace
