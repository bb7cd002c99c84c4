// macstamp-ledger copy between two ledgers: one table of cases, run on every
// pair of databases a bench meets (a station's file into the line's server and
// back). Each case starts with new, empty ledgers on both sides.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ledger/copy.h"
#include "ledger/ledger.h"
#include "ledger/sql_ledger.h"
#include "support/ledger_facts.h"

namespace test::copy {

inline const std::string kMac1 = "00:30:48:A1:B2:C1";
inline const std::string kMac2 = "00:30:48:A1:B2:C2";
inline const std::string kMac3 = "00:30:48:A1:B2:C3";

// One side of a copy: its location, and a new, empty ledger there in place
// of whatever was there (a second stick at the same path).
struct Side {
    std::function<std::unique_ptr<ledger::Ledger>()> fresh;
    // From then on every release written into the ledger fails, as if the
    // power went at that moment; off again with false.
    std::function<void(ledger::Ledger &, bool)> power_cut;
};

// A ledger file at path, made anew each time it is asked for.
inline Side FileSide(const std::string &path)
{
    Side side;
    side.fresh = [path]() -> std::unique_ptr<ledger::Ledger> {
        for (const char *suffix : {"", "-wal", "-shm"}) unlink((path + suffix).c_str());
        auto opened = ledger::OpenLedger("sqlite:" + path, ledger::OpenMode::Create);
        EXPECT_TRUE(opened) << opened.error().message;
        return opened ? std::move(opened.value()) : nullptr;
    };
    side.power_cut = [](ledger::Ledger &db, bool on) {
        auto &sql = dynamic_cast<ledger::SqlLedger &>(db).executor();
        auto done = sql.Run(on ? "CREATE TRIGGER power_cut BEFORE INSERT ON releases"
                                 " BEGIN SELECT RAISE(ABORT, 'power lost'); END"
                               : "DROP TRIGGER power_cut");
        ASSERT_TRUE(done) << done.error().message;
    };
    return side;
}

// A board at station and pci that is given mac, its part blank before (a new
// board, not a repair); the record's id.
inline int64_t Program(ledger::Ledger &db, const std::string &mac, const std::string &station,
                       const std::string &pci = "00:03.0", const std::string &before = "FFFF FFFF FFFF")
{
    ledger::RunFacts facts = Facts(before, station, pci);
    auto r = db.Reserve(facts, mac, before == "FFFF FFFF FFFF" ? "FF:FF:FF:FF:FF:FF" : mac);
    EXPECT_TRUE(r && r->Granted()) << mac << " at " << station << ": " << (r ? "refused" : r.error().message);
    if (!r || !r->Granted()) return 0;
    EXPECT_TRUE(db.Close(r->record_id, Closed(ledger::Outcome::Programmed, 64)));
    return r->record_id;
}

inline void Release(ledger::Ledger &db, const std::string &mac)
{
    auto released = db.ReleaseAddress(mac, "bench-1", "board scrapped", "2026-12-16T09:00:00Z");
    ASSERT_TRUE(released) << released.error().message;
}

inline ledger::CopyCount Copy(ledger::Ledger &from, ledger::Ledger &to, bool accept_clashes = false)
{
    auto copied = ledger::CopyLedger(from, to, accept_clashes);
    EXPECT_TRUE(copied) << copied.error().message;
    return copied ? *copied : ledger::CopyCount{};
}

inline size_t RecordCount(ledger::Ledger &db)
{
    auto records = db.List({});
    EXPECT_TRUE(records);
    return records ? records->size() : 0;
}

// Whether a new board at bench-9 may be given mac now; the record refusing it
// is left on record either way, as any run's.
inline std::optional<int64_t> BlockedBy(ledger::Ledger &db, const std::string &mac)
{
    auto r = db.Reserve(Facts("FFFF FFFF FFFF", "bench-9", "00:09.0"), mac, "FF:FF:FF:FF:FF:FF");
    EXPECT_TRUE(r) << r.error().message;
    if (!r || r->Granted()) return std::nullopt;
    return r->blocked_by->id;
}

// Every address on more than one board of the ledger, by the records that
// hold it (landed or open, and not released).
inline std::set<std::string> OnTwoBoards(ledger::Ledger &db)
{
    std::map<std::string, int> boards;
    auto records = db.List({});
    EXPECT_TRUE(records);
    for (const ledger::Record &r : *records) {
        if (r.closing && !r.Landed()) continue;
        auto released = db.Releases(r.mac);
        EXPECT_TRUE(released);
        const bool let_go = std::any_of(released->begin(), released->end(), [&](const ledger::Release &x) {
            return std::find(x.covers.begin(), x.covers.end(), r.id) != x.covers.end();
        });
        if (!let_go) ++boards[r.mac];
    }
    std::set<std::string> out;
    for (const auto &[mac, n] : boards)
        if (n > 1) out.insert(mac);
    return out;
}

inline std::set<std::string> ListedClashes(ledger::Ledger &db)
{
    auto clashes = db.Clashes();
    EXPECT_TRUE(clashes) << clashes.error().message;
    std::set<std::string> out;
    for (const ledger::Clash &c : *clashes) out.insert(c.mac);
    return out;
}

struct CopyCase {
    const char *name;
    std::function<void(Side &from, Side &to)> run;
};

inline void PrintTo(const CopyCase &c, std::ostream *os) { *os << c.name; }

inline const std::vector<CopyCase> &CopyCases()
{
    static const std::vector<CopyCase> kCases = {
        {"SameLedgerTwiceAddsOnlyWhatIsNew",
         [](Side &from_side, Side &to_side) {
             auto stick = from_side.fresh();
             auto server = to_side.fresh();
             Program(*stick, kMac1, "bench-1");
             EXPECT_EQ(Copy(*stick, *server).records, 1);
             Program(*stick, kMac2, "bench-1");
             const ledger::CopyCount again = Copy(*stick, *server);
             EXPECT_EQ(again.records, 1);
             EXPECT_EQ(again.already, 1);
             EXPECT_EQ(RecordCount(*server), 2u);
         }},
        {"AnotherLedgerAtTheSamePathIsCopiedWhole",
         [](Side &from_side, Side &to_side) {
             auto server = to_side.fresh();
             auto first = from_side.fresh();
             const int64_t one = Program(*first, kMac1, "bench-1");
             Copy(*first, *server);
             first.reset();
             // A second stick: the same path, its first record number 1 again.
             auto second = from_side.fresh();
             EXPECT_EQ(Program(*second, kMac2, "bench-2"), one);
             const ledger::CopyCount copied = Copy(*second, *server);
             EXPECT_EQ(copied.records, 1);
             EXPECT_EQ(copied.already, 0);
             // Its address is now kept off a third board.
             EXPECT_TRUE(BlockedBy(*server, kMac2).has_value());
         }},
        {"ReleaseInTheSourceFreesOnlyItsOwnRecords",
         [](Side &from_side, Side &to_side) {
             auto stick = from_side.fresh();
             auto server = to_side.fresh();
             // The server's board has kMac1; the stick's board with it was
             // scrapped and its address let go, before any copy.
             const int64_t servers_board = Program(*server, kMac1, "bench-2");
             Program(*stick, kMac1, "bench-1");
             Release(*stick, kMac1);
             const ledger::CopyCount copied = Copy(*stick, *server);
             EXPECT_TRUE(copied.written);
             EXPECT_TRUE(copied.clashes.empty());
             EXPECT_EQ(copied.records, 1);
             EXPECT_EQ(copied.releases, 1);
             EXPECT_EQ(BlockedBy(*server, kMac1), servers_board);
         }},
        {"ClashRefusedWritesNothing",
         [](Side &from_side, Side &to_side) {
             auto stick = from_side.fresh();
             auto server = to_side.fresh();
             const int64_t servers_board = Program(*server, kMac1, "bench-2", "00:04.0");
             const int64_t sticks_board = Program(*stick, kMac1, "bench-1", "00:03.0");
             Program(*stick, kMac2, "bench-1");
             const ledger::CopyCount copied = Copy(*stick, *server);
             EXPECT_FALSE(copied.written);
             ASSERT_EQ(copied.clashes.size(), 1u);
             const ledger::Clash &c = copied.clashes.front();
             EXPECT_EQ(c.mac, kMac1);
             EXPECT_EQ(c.held.id, servers_board);
             EXPECT_EQ(c.held.facts.station, "bench-2");
             EXPECT_EQ(c.held.facts.pci_location, "00:04.0");
             EXPECT_EQ(c.other.id, sticks_board);
             EXPECT_EQ(c.other.facts.station, "bench-1");
             EXPECT_EQ(c.other.facts.pci_location, "00:03.0");
             EXPECT_EQ(RecordCount(*server), 1u);
             EXPECT_FALSE(BlockedBy(*server, kMac2).has_value());
         }},
        {"ClashAcceptedIsListedUntilReleased",
         [](Side &from_side, Side &to_side) {
             auto stick = from_side.fresh();
             auto server = to_side.fresh();
             const int64_t servers_board = Program(*server, kMac1, "bench-2");
             Program(*stick, kMac1, "bench-1");
             const ledger::CopyCount copied = Copy(*stick, *server, true);
             EXPECT_TRUE(copied.written);
             EXPECT_EQ(copied.records, 1);
             ASSERT_EQ(copied.clashes.size(), 1u);
             auto clashes = server->Clashes();
             ASSERT_TRUE(clashes && clashes->size() == 1u);
             EXPECT_EQ(clashes->front().mac, kMac1);
             EXPECT_EQ(clashes->front().held.id, servers_board);
             EXPECT_EQ(clashes->front().other.facts.station, "bench-1");
             ledger::ListFilter both;
             both.clashes_only = true;
             EXPECT_EQ(server->List(both)->size(), 2u);
             Release(*server, kMac1);
             EXPECT_TRUE(server->Clashes()->empty());
             EXPECT_TRUE(server->List(both)->empty());
         }},
        {"RepairOfTheSameBoardIsNoClash",
         [](Side &from_side, Side &to_side) {
             auto stick = from_side.fresh();
             auto server = to_side.fresh();
             Program(*server, kMac1, "bench-2");
             // The board came to bench-1 presenting kMac1 (words 0 to 2, low
             // byte first) and was given it again.
             Program(*stick, kMac1, "bench-1", "00:03.0", "3000 A148 C1B2");
             const ledger::CopyCount copied = Copy(*stick, *server);
             EXPECT_TRUE(copied.written);
             EXPECT_TRUE(copied.clashes.empty());
         }},
        {"RepairHereDoesNotHideTheFirstBoard",
         [](Side &from_side, Side &to_side) {
             auto stick = from_side.fresh();
             auto server = to_side.fresh();
             const int64_t first = Program(*server, kMac1, "bench-2");
             Program(*server, kMac1, "bench-2", "00:03.0", "3000 A148 C1B2");
             Program(*stick, kMac1, "bench-1");
             const ledger::CopyCount copied = Copy(*stick, *server);
             EXPECT_FALSE(copied.written);
             ASSERT_EQ(copied.clashes.size(), 1u);
             EXPECT_EQ(copied.clashes.front().held.id, first);
         }},
        {"RoundTripAddsNothing",
         [](Side &from_side, Side &to_side) {
             auto stick = from_side.fresh();
             auto server = to_side.fresh();
             Program(*stick, kMac1, "bench-1");
             Release(*stick, kMac1);
             Program(*stick, kMac2, "bench-1");
             Copy(*stick, *server);
             Program(*server, kMac3, "bench-2");
             const ledger::CopyCount back = Copy(*server, *stick);
             EXPECT_EQ(back.records, 1);  // bench-2's board only
             EXPECT_EQ(back.releases, 0);
             EXPECT_EQ(RecordCount(*stick), 3u);
             const ledger::CopyCount again = Copy(*stick, *server);
             EXPECT_EQ(again.records, 0);
             EXPECT_EQ(again.releases, 0);
             EXPECT_EQ(RecordCount(*server), 3u);
             EXPECT_FALSE(BlockedBy(*stick, kMac1).has_value());
         }},
        {"InterruptedCopyLeavesNothing",
         [](Side &from_side, Side &to_side) {
             auto stick = from_side.fresh();
             auto server = to_side.fresh();
             Program(*stick, kMac1, "bench-1");
             Program(*stick, kMac2, "bench-1");
             Release(*stick, kMac2);
             // The records are in; the release, written last, is not.
             to_side.power_cut(*server, true);
             EXPECT_FALSE(ledger::CopyLedger(*stick, *server, false));
             to_side.power_cut(*server, false);
             EXPECT_EQ(RecordCount(*server), 0u);
             const ledger::CopyCount copied = Copy(*stick, *server);
             EXPECT_EQ(copied.records, 2);
             EXPECT_EQ(copied.releases, 1);
         }},
        {"TwoSticksAtOnePathMergedShowEverySecondBoard",
         [](Side &from_side, Side &to_side) {
             auto server = to_side.fresh();
             auto first = from_side.fresh();
             Program(*first, kMac1, "bench-1");
             Program(*first, kMac2, "bench-1");
             Copy(*first, *server);
             first.reset();
             auto second = from_side.fresh();
             Program(*second, kMac2, "bench-2");
             Program(*second, kMac3, "bench-2");
             EXPECT_FALSE(Copy(*second, *server).written);
             EXPECT_EQ(OnTwoBoards(*server), std::set<std::string>{});
             EXPECT_TRUE(Copy(*second, *server, true).written);
             EXPECT_EQ(OnTwoBoards(*server), std::set<std::string>{kMac2});
             EXPECT_EQ(ListedClashes(*server), OnTwoBoards(*server));
             EXPECT_TRUE(BlockedBy(*server, kMac3).has_value());
         }},
    };
    return kCases;
}

}  // namespace test::copy
