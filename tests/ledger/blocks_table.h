// Address blocks: which blocks a ledger takes, which addresses a run may then
// reserve, and how far the line has got through a block. One table of cases,
// run on every database the ledger knows, each case on an empty ledger.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ledger/ledger.h"
#include "support/ledger_facts.h"
#include "support/param_names.h"

namespace test::blocks {

// Sixteen addresses, 00:30:48:A1:B2:C0 to ...:CF: a /44 keeps the last
// four of the 48 bits free.
inline const std::string kSmall = "00:30:48:A1:B2:C0/44";
inline const std::string kOtherBoard = "02:00:00:00:00:01";
// A time a day after the runs of ledger_facts.h (2026-12-16T08:00:00Z).
inline const std::string kNow = "2026-12-17T08:00:00Z";

inline std::string Mac(int last)
{
    return "00:30:48:A1:B2:" + std::string{"0123456789ABCDEF"[(last >> 4) & 15], "0123456789ABCDEF"[last & 15]};
}

class BlockLedger {
public:
    explicit BlockLedger(ledger::Ledger &db) : db_(db) {}

    void Add(const std::string &block, const std::string &name = "line A")
    {
        auto range = ledger::ParseBlock(block);
        ASSERT_TRUE(range) << range.error().message;
        auto added = db_.AddBlock(name, *range, "2026-12-01T00:00:00Z");
        ASSERT_TRUE(added) << added.error().message;
    }

    // A run on a board that holds held, ending as outcome after word words.
    void Program(const std::string &mac, ledger::Outcome outcome = ledger::Outcome::Programmed, uint16_t word = 64)
    {
        auto r = db_.Reserve(Facts(), mac, kOtherBoard);
        ASSERT_TRUE(r && r->Granted()) << (r ? "refused" : r.error().message);
        ASSERT_TRUE(db_.Close(r->record_id, Closed(outcome, word)));
    }

    void LeaveOpen(const std::string &mac)
    {
        auto r = db_.Reserve(Facts(), mac, kOtherBoard);
        ASSERT_TRUE(r && r->Granted()) << (r ? "refused" : r.error().message);
    }

    ledger::Ledger &db() { return db_; }

private:
    ledger::Ledger &db_;
};

// How a block stands after the case's runs, as block list shows it.
struct Usage {
    uint64_t used;
    std::optional<std::string> next_free;
    double per_day;
    std::optional<double> days_left;
};

struct UsageCase {
    const char *name;
    std::function<void(BlockLedger &)> runs;
    Usage want;
};

inline void PrintTo(const UsageCase &c, std::ostream *os) { *os << c.name; }

// Counts worked out from the runs by hand: a /44 holds 16 addresses, and
// the rate is the addresses programmed over the last 7 days, divided by 7.
inline const std::vector<UsageCase> &UsageCases()
{
    static const std::vector<UsageCase> kCases = {
        {"Unused", [](BlockLedger &) {}, {0, Mac(0xC0), 0, std::nullopt}},
        {"GapIsTheNextFree",
         [](BlockLedger &t) {
             t.Program(Mac(0xC0));
             t.Program(Mac(0xC1));
             t.Program(Mac(0xC3));
         },
         {3, Mac(0xC2), 3.0 / 7, 13.0 / (3.0 / 7)}},
        // An open reservation and a write that got past the address hold it;
        // a write that stopped before it, and a refusal, do not.
        {"WhatHoldsAnAddress",
         [](BlockLedger &t) {
             t.LeaveOpen(Mac(0xC0));
             t.Program(Mac(0xC1), ledger::Outcome::WriteFailed, 3);
             t.Program(Mac(0xC2), ledger::Outcome::WriteFailed, 2);
             t.Program(Mac(0xC4));
         },
         {3, Mac(0xC2), 1.0 / 7, 13.0 / (1.0 / 7)}},
        {"ReleasedIsFreeAgain",
         [](BlockLedger &t) {
             t.Program(Mac(0xC0));
             t.Program(Mac(0xC1));
             ASSERT_TRUE(t.db().ReleaseAddress(Mac(0xC0), "bench-1", "scrapped", "2026-12-16T09:00:00Z"));
         },
         {1, Mac(0xC0), 2.0 / 7, 15.0 / (2.0 / 7)}},
        {"Exhausted",
         [](BlockLedger &t) {
             for (int last = 0xC0; last <= 0xCF; ++last) t.Program(Mac(last));
         },
         {16, std::nullopt, 16.0 / 7, 0.0}},
        // Addresses just outside the block count for none of it.
        {"NeighboursNotCounted",
         [](BlockLedger &t) {
             t.Add("00:30:48:A1:B2:B0/44", "line B");
             t.Program(Mac(0xBF));
         },
         {0, Mac(0xC0), 0, std::nullopt}},
    };
    return kCases;
}

// One case on an empty ledger: kSmall added, the runs made, then the block's use.
inline void RunUsageCase(ledger::Ledger &db, const UsageCase &c)
{
    BlockLedger t(db);
    t.Add(kSmall);
    c.runs(t);
    if (::testing::Test::HasFatalFailure()) return;
    auto blocks = db.Blocks(kNow);
    ASSERT_TRUE(blocks) << blocks.error().message;
    const ledger::BlockUsage *small = nullptr;
    for (const auto &b : *blocks)
        if (b.name == "line A") small = &b;
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small->range.Size(), 16u);
    EXPECT_EQ(small->used, c.want.used);
    EXPECT_EQ(small->Free(), 16u - c.want.used);
    EXPECT_EQ(small->next_free, c.want.next_free);
    EXPECT_DOUBLE_EQ(small->per_day, c.want.per_day);
    ASSERT_EQ(small->days_left.has_value(), c.want.days_left.has_value());
    if (c.want.days_left) {
        EXPECT_NEAR(*small->days_left, *c.want.days_left, 1e-9);
    }
}

// Which addresses a run may reserve once the ledger has blocks, and which
// blocks a ledger takes beside those it has.
inline void RunBlockRules(ledger::Ledger &db)
{
    BlockLedger t(db);
    // Without blocks, any address goes.
    auto free_for_all = db.Reserve(Facts(), "00:11:22:33:44:55", kOtherBoard);
    ASSERT_TRUE(free_for_all);
    EXPECT_TRUE(free_for_all->Granted());

    t.Add(kSmall);
    struct Overlap {
        const char *block;
        bool taken;
    };
    for (const Overlap &o : std::vector<Overlap>{
             {"00:30:48:A1:B2:00/40", false},  // holds the whole of kSmall
             {"00:30:48:A1:B2:D0/44", true},   // the next sixteen: adjacent, not overlapping
             {"00:30:48:A1:B2:B0/44", true},   // the sixteen before
         }) {
        SCOPED_TRACE(o.block);
        auto range = ledger::ParseBlock(o.block);
        ASSERT_TRUE(range) << range.error().message;
        auto added = db.AddBlock(o.block, *range, kNow);
        EXPECT_EQ(static_cast<bool>(added), o.taken) << (added ? "" : added.error().message);
        if (!added) {
            EXPECT_EQ(added.error().message, std::string(o.block) + " overlaps block \"line A\" (" + kSmall + ")");
        }
    }
    auto same_name = db.AddBlock("line A", *ledger::ParseBlock("00:30:48:A1:00:00/40"), kNow);
    ASSERT_FALSE(same_name);
    EXPECT_EQ(same_name.error().message, "a block named \"line A\" is in use already");

    // Outside every block: on record as refused, with no holder.
    auto outside = db.Reserve(Facts(), "00:11:22:33:44:55", kOtherBoard);
    ASSERT_TRUE(outside);
    EXPECT_FALSE(outside->Granted());
    EXPECT_EQ(outside->outside_blocks, "00:11:22:33:44:55");
    auto refused = db.Find(outside->record_id);
    ASSERT_TRUE(refused && refused.value() && refused.value()->closing);
    EXPECT_EQ(refused.value()->closing->outcome, ledger::Outcome::Refused);
    EXPECT_FALSE(refused.value()->blocked_by);

    // The board carries that address already: programming it again is a repair.
    auto repair = db.Reserve(Facts(), "00:11:22:33:44:55", "00:11:22:33:44:55");
    ASSERT_TRUE(repair);
    EXPECT_TRUE(repair->Granted());

    auto inside = db.Reserve(Facts(), Mac(0xCF), kOtherBoard);
    ASSERT_TRUE(inside);
    EXPECT_TRUE(inside->Granted());

    // Retired blocks no longer count, and unknown names are said.
    for (const char *name : {"line A", "00:30:48:A1:B2:D0/44", "00:30:48:A1:B2:B0/44"})
        ASSERT_TRUE(db.RetireBlock(name, kNow));
    auto twice = db.RetireBlock("line A", kNow);
    ASSERT_FALSE(twice);
    EXPECT_EQ(twice.error().message, "no block named \"line A\" in use");
    auto after = db.Reserve(Facts(), "00:11:22:33:44:66", kOtherBoard);
    ASSERT_TRUE(after);
    EXPECT_TRUE(after->Granted());
    // A retired block's name may be given to a new block.
    t.Add("00:30:48:A1:00:00/40");
}

}  // namespace test::blocks
