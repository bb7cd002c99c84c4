// Address blocks on real SQLite files, and how PREFIX/LEN is read.
#include "ledger/blocks_table.h"
#include "support/cli.h"

namespace test::blocks {

namespace {

// Runs the shared block cases on a ledger in an SQLite file, and checks the reading of block texts
// with no ledger at all. Each ledger test opens its database through Fresh and hands it to
// RunUsageCase or RunBlockRules, which do the runs and the checks. The parse cases go straight to
// ParseBlock.
std::unique_ptr<ledger::Ledger> Fresh()
{
    auto opened = ledger::OpenLedger("sqlite:" + temp_dir() + "/ledger.db", ledger::OpenMode::Create);
    // EXPECT, since ASSERT needs a void function; after a failure the null below tells the caller
    // to stop.
    EXPECT_TRUE(opened) << opened.error().message;
    return opened ? std::move(*opened) : nullptr;
}

class SqliteBlockUsage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(SqliteBlockUsage, UsedFreeNextAndRate)
{
    auto db = Fresh();
    ASSERT_NE(db, nullptr);
    RunUsageCase(*db, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Ledger, SqliteBlockUsage, ::testing::ValuesIn(UsageCases()), ByName());

TEST(SqliteBlocks, RunsAndOverlaps)
{
    auto db = Fresh();
    ASSERT_NE(db, nullptr);
    // One ledger for the whole sequence: the first reservation is granted only because no block
    // has been added yet.
    RunBlockRules(*db);
}

struct ParseCase {
    const char *name;
    const char *text;
    uint64_t size;     // 0: refused
    const char *last;  // the block's last address, or the refusal
};

// Sizes are 2 to the power of the bits after the prefix; the last address is
// the prefix with every one of those bits set.
const ParseCase kParseCases[] = {
    {"MaL", "00:30:48:00:00:00/24", 16777216, "00:30:48:FF:FF:FF"},
    {"MaM", "00:30:48:A0:00:00/28", 1048576, "00:30:48:AF:FF:FF"},
    {"MaS", "00:30:48:A1:B0:00/36", 4096, "00:30:48:A1:BF:FF"},
    {"LowerCaseAndHyphens", "00-30-48-a1-b2-c0/44", 16, "00:30:48:A1:B2:CF"},
    {"LocallyAdministered", "02:00:00:00:00:00/24", 16777216, "02:00:00:FF:FF:FF"},
    {"BitsBeyondPrefix", "00:30:48:A1:00:00/28", 0, "00:30:48:A1:00:00/28 has address bits set beyond its prefix"},
    {"Group", "01:00:5E:00:00:00/24", 0, "01:00:5E:00:00:00/24 holds group addresses"},
    {"AllZero", "00:00:00:00:00:00/24", 0, "00:00:00:00:00:00/24 holds the all-zero address"},
    {"TooShort", "00:30:00:00:00:00/16", 0, "00:30:00:00:00:00/16: a block's prefix is 24 to 44 bits long"},
    {"TooLong", "00:30:48:A1:B2:C0/46", 0, "00:30:48:A1:B2:C0/46: a block's prefix is 24 to 44 bits long"},
    {"NoLength", "00:30:48:A1:00:00", 0,
     "not an address block: 00:30:48:A1:00:00 (PREFIX/LEN, as 00:30:48:A1:00:00/28)"},
    {"LengthNotANumber", "00:30:48:A1:00:00/2x", 0,
     "not an address block: 00:30:48:A1:00:00/2x (PREFIX/LEN, as 00:30:48:A1:00:00/28)"},
};

class BlockText : public ::testing::TestWithParam<ParseCase> {};

TEST_P(BlockText, ReadOrRefused)
{
    const ParseCase &c = GetParam();
    auto range = ledger::ParseBlock(c.text);
    // Size 0 turns last into the expected message; the return keeps a refusal from the range
    // checks below.
    if (c.size == 0) {
        ASSERT_FALSE(range);
        EXPECT_EQ(range.error().message, c.last);
        return;
    }
    ASSERT_TRUE(range) << range.error().message;
    EXPECT_EQ(range->Size(), c.size);
    // For 00-30-48-a1-b2-c0/44 four bits are free, so the last address is C0 + 15 = CF, expected
    // in capitals with colons however the text was written.
    EXPECT_EQ(ledger::MacOfNumber(range->Last()), c.last);
}

INSTANTIATE_TEST_SUITE_P(Ledger, BlockText, ::testing::ValuesIn(kParseCases), ByName());

}  // namespace

}  // namespace test::blocks
