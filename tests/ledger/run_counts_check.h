// The counts the ledger keeps per hour and per day, against a recount the
// test makes from the records by the rule stats documents: a board's first
// run is the first that went at a board with its address (port A), whatever
// its outcome; a refusal or an entry that ended went at no board. The line's
// events take in a retry on the same board, a run left open and closed after
// a later run at its board, a record born closed, a copy from another
// station's ledger, a release and an address taken again, and one
// reservation still open.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ledger/copy.h"
#include "ledger/ledger.h"
#include "support/ledger_facts.h"

namespace test::counts {

// Rows of a statement, each its cells joined by '|'.
using Query = std::function<std::vector<std::string>(const std::string &sql)>;

inline ledger::RunFacts At(const std::string &started_at, const std::string &station, const std::string &pci)
{
    ledger::RunFacts f = Facts("FFFF FFFF FFFF", station, pci);
    f.started_at = started_at;
    return f;
}

// A run at a board from reservation to closing; the record's id.
inline int64_t Run(ledger::Ledger &db, const ledger::RunFacts &facts, const std::string &mac, ledger::Outcome outcome,
                   uint16_t word, const std::string &held = "02:00:00:00:00:01")
{
    auto r = db.Reserve(facts, mac, held);
    EXPECT_TRUE(r && r->Granted()) << facts.station << " " << mac;
    if (!r || !r->Granted()) return 0;
    EXPECT_TRUE(db.Close(r->record_id, Closed(outcome, word)));
    return r->record_id;
}

inline void FillLine(ledger::Ledger &db, ledger::Ledger &other)
{
    using ledger::Outcome;
    const std::string a = "00:30:48:A1:B2:C1", b = "00:30:48:A1:B2:C2", c = "00:30:48:A1:B2:C3";
    Run(db, At("2026-12-16T08:10:00Z", "st-1", "00:03.0"), a, Outcome::Programmed, 64);
    Run(db, At("2026-12-16T08:20:00Z", "st-1", "00:03.0"), b, Outcome::WriteFailed, 9);
    // The retry: the board shows b already.
    Run(db, At("2026-12-16T09:05:00Z", "st-1", "00:03.0"), b, Outcome::Programmed, 64, b);
    // a is on st-1's first board.
    auto refused = db.Reserve(At("2026-12-16T09:10:00Z", "st-2", "00:03.0"), a, "02:00:00:00:00:01");
    EXPECT_TRUE(refused && !refused->Granted());
    // A run left open at st-2; the board went to st-3, which found c on it,
    // programmed it and closed before the open record was closed.
    auto left = db.Reserve(At("2026-12-16T23:50:00Z", "st-2", "00:04.0"), c, "02:00:00:00:00:01");
    ASSERT_TRUE(left && left->Granted());
    Run(db, At("2026-12-17T00:30:00Z", "st-3", "00:03.0"), c, Outcome::Programmed, 64, c);
    EXPECT_TRUE(db.Close(left->record_id, Closed(Outcome::VerifyFailed, 64)));
    EXPECT_TRUE(db.Note(At("2026-12-17T01:00:00Z", "st-3", "00:03.0"), Closed(Outcome::EntryEnded, 0)));
    // Another station's ledger copied in.
    Run(other, At("2026-12-17T02:00:00Z", "st-9", "00:03.0"), "00:30:48:A1:B2:D1", Outcome::Programmed, 64);
    Run(other, At("2026-12-17T02:10:00Z", "st-9", "00:03.0"), "00:30:48:A1:B2:D2", Outcome::WriteFailed, 1);
    auto copied = ledger::CopyLedger(other, db, false);
    EXPECT_TRUE(copied) << (copied ? "" : copied.error().message);
    // a let go, and put on another board: that board's run is not a first run.
    EXPECT_TRUE(db.ReleaseAddress(a, "st-1", "board scrapped", "2026-12-17T03:00:00Z"));
    Run(db, At("2026-12-17T03:10:00Z", "st-2", "00:05.0"), a, Outcome::Programmed, 64);
    // Reserved, then closed before the address landed: it is free again.
    Run(db, At("2026-12-17T03:30:00Z", "st-1", "00:03.0"), "00:30:48:A1:B2:C5", Outcome::WriteFailed, 1);
    auto open = db.Reserve(At("2026-12-17T04:00:00Z", "st-4", "00:03.0"), "00:30:48:A1:B2:C9", "02:00:00:00:00:01");
    EXPECT_TRUE(open && open->Granted());
}

// The kept counts of table (its started width characters of started_at)
// against the recount.
inline void ExpectCountsMatchRecords(const Query &query, const std::string &table, int width)
{
    const std::string w = std::to_string(width);
    const std::string at_a_board = "outcome IN ('programmed', 'write_failed', 'verify_failed', 'interrupted', "
                                   "'file_error')";
    const std::vector<std::string> recount =
        query("SELECT substr(started_at, 1, " + w +
              "), station, template_path, COALESCE(template_sha256, ''), vendor_id, device_id, outcome, COUNT(*),"
              " SUM(CASE WHEN outcome = 'refused' AND blocked_by IS NULL THEN 1 ELSE 0 END),"
              " SUM(CASE WHEN mac IS NOT NULL AND r." +
              at_a_board + " AND NOT EXISTS (SELECT 1 FROM records p WHERE p.mac = r.mac AND p.id < r.id AND p." +
              at_a_board +
              ") THEN 1 ELSE 0 END) FROM records r WHERE outcome IS NOT NULL GROUP BY 1, 2, 3, 4, 5, 6, 7"
              " ORDER BY 1, 2, 3, 4, 5, 6, 7");
    const std::vector<std::string> kept =
        query("SELECT started, station, template_path, template_sha256, vendor_id, device_id, outcome, runs,"
              " refused_outside, boards FROM " +
              table + " ORDER BY 1, 2, 3, 4, 5, 6, 7");
    EXPECT_EQ(kept, recount) << table;
}

inline void ExpectCountsMatchRecords(const Query &query)
{
    ExpectCountsMatchRecords(query, "run_hours", 13);
    ExpectCountsMatchRecords(query, "run_days", 10);
    // Every address on a board or reserved (words 0 to 2 written, or the run
    // still open), with the start of its last programmed run.
    EXPECT_EQ(query("SELECT mac, COALESCE(programmed_at, '-') FROM landed_macs ORDER BY mac"),
              query("SELECT m.mac, COALESCE(MAX(CASE WHEN r.outcome = 'programmed' THEN r.started_at END), '-')"
                    " FROM record_macs m JOIN records r ON r.id = m.record_id"
                    " WHERE r.outcome IS NULL OR r.word_reached >= 3 GROUP BY m.mac ORDER BY m.mac"));
}

// stats over whole days (from the counts) and over the same records by a
// period that is not (from the records themselves) agree.
inline void ExpectStatsAgreeEitherWay(ledger::Ledger &db)
{
    using ledger::StatsKey;
    const std::vector<StatsKey> all = {StatsKey::Day, StatsKey::Station, StatsKey::Template, StatsKey::Device,
                                       StatsKey::Outcome};
    auto kept = db.Stats(ledger::StatsQuery{"2026-12-16T00:00:00Z", "2026-12-18T00:00:00Z", all, true});
    auto counted = db.Stats(ledger::StatsQuery{"2026-12-15T23:59:59Z", "2026-12-17T23:59:59Z", all, true});
    ASSERT_TRUE(kept && counted);
    ASSERT_EQ(kept->size(), counted->size());
    for (size_t i = 0; i < kept->size(); ++i) {
        const ledger::StatsRow &k = (*kept)[i], &c = (*counted)[i];
        EXPECT_EQ(k.keys, c.keys);
        EXPECT_EQ((std::vector<int64_t>{k.programmed, k.failed, k.refused, k.refused_outside, k.boards, k.first_pass}),
                  (std::vector<int64_t>{c.programmed, c.failed, c.refused, c.refused_outside, c.boards, c.first_pass}))
            << ::testing::PrintToString(k.keys);
    }
}

}  // namespace test::counts
