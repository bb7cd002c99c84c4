// The read-back after the write: a cell that does not keep what was written
// turns a write that looked healthy into a failure, with the first difference
// named on stderr and the console as it would be for a good write.
#include <gtest/gtest.h>

#include <string>

#include "interrupt/child_run.h"
#include "support/expected.h"
#include "support/param_names.h"

namespace interrupt_test {
namespace {

using Kind = sim::EepromCommand::Kind;

// Wears out cells once their words have been written: word w then reads
// back with mask flipped.
OnCommand WearOut(std::vector<std::pair<unsigned, uint16_t>> cells)
{
    return [cells](const sim::EepromCommand &c, sim::Eeprom93 &part) {
        if (c.kind != Kind::Ewds) return;
        for (auto [w, mask] : cells) part.words()[w] ^= mask;
    };
}

struct VerifyCase {
    const char *name;
    int adapter;
    std::vector<std::pair<unsigned, uint16_t>> cells;
    const char *err;
};

class VerifyTest : public ::testing::TestWithParam<VerifyCase> {};

TEST_P(VerifyTest, DifferenceIsAFailure)
{
    const VerifyCase &c = GetParam();
    ChildRun r = RunChild(c.adapter, TemplateOf(c.adapter), WearOut(c.cells));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, test::kBanner + "\nPlease scan MAC for LAN " + std::to_string(c.adapter + 1) + ": \n");
    EXPECT_EQ(r.err, c.err);
    EXPECT_FALSE(r.write_enabled);
    EXPECT_FALSE(r.request_bit);
}

// Word 0 of every template is the MAC's first word, 0x3000.
INSTANTIATE_TEST_SUITE_P(
    Flavours, VerifyTest,
    ::testing::Values(
        VerifyCase{"ByteOneWord",
                   0,
                   {{0, 0x0001}},
                   "macstamp: verify failed: 1 words differ, first at word 0x00: read 0x3001, written 0x3000\n"},
        VerifyCase{"EecdTwoWords",
                   1,
                   {{2, 0x8000}, {0, 0x0100}},
                   "macstamp: verify failed: 2 words differ, first at word 0x00: read 0x3100, written 0x3000\n"},
        VerifyCase{"Eecd256LastWord",
                   2,
                   {{255, 0xFFFF}},
                   "macstamp: verify failed: 1 words differ, first at word 0xFF: read 0x0000, written 0xFFFF\n"}),
    test::ByName());

}  // namespace
}  // namespace interrupt_test
