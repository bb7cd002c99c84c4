// The ledger on PostgreSQL keeps the SQLite ledger's rules: the same cases run
// on both backends. And what only a shared server brings: stations racing on
// separate connections, and migrations started by several stations at once.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ledger/ledger.h"
#include "ledger/postgresql/pg_connection.h"
#include "ledger/schema.h"
#include "support/cli.h"
#include "support/ledger_facts.h"
#include "support/pg_server.h"

namespace {

using namespace ledger;

// As little-endian 16-bit words, the six bytes 00 30 48 A1 B2 C3 read 3000 A148 C3B2, the image
// that Facts() and Closed() use below. If this address changes, those strings must change with it.
const std::string kMac = "00:30:48:A1:B2:C3";
const std::string kOther = "00:30:48:00:00:01";

// A run at pci of station, on a part that held the test address.
RunFacts Facts(const std::string &station, const std::string &pci = "00:03.0")
{
    return test::Facts("3000 A148 C3B2", station, pci);
}

// Status and written image as the outcome leaves them.
Closing Closed(Outcome outcome, uint16_t word)
{
    // Only a programmed outcome gets exit status 0 and an image; every other outcome gets 1 and an
    // empty image. The word reached is passed through as given.
    const bool programmed = outcome == Outcome::Programmed;
    return test::ClosedWritten(outcome, word, programmed ? 0 : 1, programmed ? "3000 A148 C3B2 0000" : "");
}

enum class Backend { Sqlite, Postgres };

// Each TEST_P body runs once per backend against its own new ledger, so a case may count on empty
// tables and on its first reservation being unopposed.
class BothBackends : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override
    {
        // Only the Postgres branch asks for the server, so the SQLite cases do not depend on one.
        if (GetParam() == Backend::Sqlite) {
            location_ = "sqlite:" + test::temp_dir() + "/ledger.db";
        } else {
            PG_SERVER_OR_END(server);
            location_ = server->FreshDatabase(::testing::UnitTest::GetInstance()->current_test_info()->name());
            ASSERT_FALSE(location_.empty());
        }
        auto opened = OpenLedger(location_, OpenMode::Create);
        // A fatal failure in SetUp makes googletest skip the test body, so the cases can use
        // ledger_ without checking it.
        ASSERT_TRUE(opened) << opened.error().message;
        ledger_ = std::move(opened.value());
    }

    // A landed record of kMac on the board at 00:03.0 of station A.
    int64_t Landed()
    {
        // The checks here are EXPECT because googletest's ASSERT macros return without a value and
        // so cannot stand in a function returning int64_t.
        auto r = ledger_->Reserve(Facts("A"), kMac, "");
        EXPECT_TRUE(r && r->Granted());
        EXPECT_TRUE(ledger_->Close(r->record_id, Closed(Outcome::Programmed, 64)));
        return r->record_id;
    }

    std::string location_;
    std::unique_ptr<Ledger> ledger_;
};

TEST_P(BothBackends, AddressOnAnotherBoardIsRefusedAndTheRefusalRecorded)
{
    const int64_t first = Landed();
    // A refusal is not an error: the call succeeds, Granted() is false, blocked_by holds the
    // record in the way, and record_id names a new record for the refusal itself.
    auto again = ledger_->Reserve(Facts("B", "00:04.0"), kMac, kOther);
    ASSERT_TRUE(again) << again.error().message;
    ASSERT_FALSE(again->Granted());
    EXPECT_EQ(again->blocked_by->id, first);
    EXPECT_EQ(again->blocked_by->facts.station, "A");
    auto refusal = ledger_->Find(again->record_id);
    ASSERT_TRUE(refusal && refusal.value());
    // The refusal is stored already closed, with no call to Close, and keeps the id of the record
    // that blocked it.
    EXPECT_EQ(refusal.value()->closing->outcome, Outcome::Refused);
    EXPECT_EQ(refusal.value()->blocked_by, first);
}

TEST_P(BothBackends, OpenReservationBlocksUntilClosedAndCannotBeClosedTwice)
{
    auto open = ledger_->Reserve(Facts("A"), kMac, "");
    ASSERT_TRUE(open && open->Granted());
    ledger::ListFilter open_only;
    open_only.open_only = true;
    auto listed = ledger_->List(open_only);
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_FALSE(listed->front().closing);

    // The first record has no outcome yet, but it must block another board just as a landed one
    // does; otherwise two boards could be written while the first run is still going.
    auto other = ledger_->Reserve(Facts("B", "00:04.0"), kMac, kOther);
    ASSERT_TRUE(other);
    EXPECT_FALSE(other->Granted());

    ASSERT_TRUE(ledger_->Close(open->record_id, Closed(Outcome::Programmed, 64)));
    // Even a closing identical to the first must be turned down, so a finished record cannot be
    // overwritten later.
    auto twice = ledger_->Close(open->record_id, Closed(Outcome::Programmed, 64));
    ASSERT_FALSE(twice);
    EXPECT_NE(twice.error().message.find("not open"), std::string::npos) << twice.error().message;
}

TEST_P(BothBackends, RecordsComeBackAsWritten)
{
    auto r = ledger_->Reserve(Facts("A"), kMac, "");
    ASSERT_TRUE(r);
    const Closing closing = Closed(Outcome::Programmed, 64);
    ASSERT_TRUE(ledger_->Close(r->record_id, closing));
    // Note stores a finished record with no reservation before it; its address comes back as an
    // empty string.
    auto noted = ledger_->Note(Facts("A", "00:05.0"), Closed(Outcome::EntryEnded, 0));
    ASSERT_TRUE(noted);

    auto all = ledger_->List({});
    ASSERT_TRUE(all);
    ASSERT_EQ(all->size(), 2u);
    // The list comes in the order written: the reserved record first, the noted one last.
    const auto &rec = all->front();
    EXPECT_EQ(rec.mac, kMac);
    EXPECT_EQ(rec.facts.pci_location, "00:03.0");
    EXPECT_EQ(rec.facts.vendor_id, 0x8086);
    EXPECT_EQ(rec.facts.previous_image, "3000 A148 C3B2");
    EXPECT_EQ(rec.closing->written_image, closing.written_image);
    EXPECT_EQ(rec.closing->template_sha256, closing.template_sha256);
    EXPECT_EQ(rec.closing->word_reached, 64);
    EXPECT_EQ(all->back().mac, "");
    EXPECT_EQ(all->back().closing->outcome, Outcome::EntryEnded);

    ledger::ListFilter by_nobody;
    by_nobody.station = "nobody";
    auto by_station = ledger_->List(by_nobody);
    ASSERT_TRUE(by_station);
    EXPECT_TRUE(by_station->empty());
    // Without grouping keys, Stats returns a single row of totals. The EntryEnded record does not
    // count as programmed, hence 1 out of two records.
    auto stats = ledger_->Stats({});
    ASSERT_TRUE(stats);
    ASSERT_EQ(stats->size(), 1u);
    EXPECT_EQ(stats->front().programmed, 1);
}

// Five runs, and the counts of each grouping worked out from them by hand. A
// board is known by its address; its first run is the first at a board.
TEST_P(BothBackends, StatsGroupsAndFirstPassYield)
{
    struct Run {
        const char *at, *station, *mac;
        uint16_t device;
        Outcome outcome;
        uint16_t word;
    };
    const std::string a = kMac, b = kOther, c = "00:30:48:00:00:02";
    const Run runs[] = {
        {"2026-12-16T08:10:00Z", "bench-1", a.c_str(), 0x1229, Outcome::WriteFailed, 2},  // A's first run fails
        {"2026-12-16T09:05:00Z", "bench-1", a.c_str(), 0x1229, Outcome::Programmed, 64},  // A again: no first run
        {"2026-12-16T09:20:00Z", "bench-2", b.c_str(), 0x1229, Outcome::Programmed, 64},  // B first pass
        {"2026-12-16T09:30:00Z", "bench-2", a.c_str(), 0x1229, Outcome::Refused, 0},      // at no board
        {"2026-12-16T10:00:00Z", "bench-1", c.c_str(), 0x1010, Outcome::Programmed, 64},  // C first pass
    };
    for (const Run &r : runs) {
        RunFacts f = Facts(r.station);
        f.started_at = r.at;
        f.device_id = r.device;
        auto reserved = ledger_->Reserve(f, r.mac, "");
        ASSERT_TRUE(reserved);
        // Bench-2 asks for A after bench-1 has programmed it. Reserve records that refusal as
        // closed, so there is nothing to close and the loop moves on.
        if (r.outcome == Outcome::Refused) {
            ASSERT_FALSE(reserved->Granted());
            continue;
        }
        ASSERT_TRUE(reserved->Granted());
        ASSERT_TRUE(ledger_->Close(reserved->record_id, Closed(r.outcome, r.word)));
    }
    // The boards column counts first runs that fall in the row, not every board seen there, and
    // first_pass counts those of them that were programmed. For bench-1 over the whole period, A
    // and C give boards 2, and only C passed, so first_pass is 1. From 09:00 on, A's retry still
    // adds to programmed (2), but only C's first run is left, so boards drops to 1.
    struct Want {
        std::vector<std::string> keys;
        int64_t programmed, failed, refused, boards, first_pass;
    };
    // Rows are expected in key order. The before bound is exclusive: C's run at exactly 10:00:00Z
    // is missing from the hourly rows. The Template key yields two values, path and SHA-256; the
    // refused run never got a closing with a hash, so it forms its own row with an empty one.
    struct Case {
        StatsQuery query;
        std::vector<Want> want;
    } cases[] = {
        {{.by = {StatsKey::Station}}, {{{"bench-1"}, 2, 1, 0, 2, 1}, {{"bench-2"}, 1, 0, 1, 1, 1}}},
        // A's first run lies before the period: its retry is still no first run.
        {{.since = "2026-12-16T09:00:00Z", .by = {StatsKey::Station}},
         {{{"bench-1"}, 2, 0, 0, 1, 1}, {{"bench-2"}, 1, 0, 1, 1, 1}}},
        {{.before = "2026-12-16T10:00:00Z", .by = {StatsKey::Hour}},
         {{{"2026-12-16T08:00:00Z"}, 0, 1, 0, 1, 0}, {{"2026-12-16T09:00:00Z"}, 2, 0, 1, 1, 1}}},
        {{.by = {StatsKey::Device, StatsKey::Outcome}},
         {{{"8086:1010", "programmed"}, 1, 0, 0, 1, 1},
          {{"8086:1229", "programmed"}, 2, 0, 0, 1, 1},
          {{"8086:1229", "refused"}, 0, 0, 1, 0, 0},
          {{"8086:1229", "write_failed"}, 0, 1, 0, 1, 0}}},
        {{.by = {StatsKey::Template, StatsKey::Day}},
         {{{"/bench/82559-64.eep", "", "2026-12-16"}, 0, 0, 1, 0, 0},
          {{"/bench/82559-64.eep", std::string(64, 'a'), "2026-12-16"}, 3, 1, 0, 3, 2}}},
    };
    for (const Case &k : cases) {
        auto got = ledger_->Stats(k.query);
        ASSERT_TRUE(got) << got.error().message;
        // This must be fatal, since the loop below indexes got by the expected size.
        ASSERT_EQ(got->size(), k.want.size());
        for (size_t i = 0; i < k.want.size(); ++i) {
            const StatsRow &g = got->at(i);
            const Want &w = k.want[i];
            SCOPED_TRACE(w.keys.front());
            EXPECT_EQ(g.keys, w.keys);
            // Comparing the five counts as one vector makes a failure print them all together.
            EXPECT_EQ((std::vector<int64_t>{g.programmed, g.failed, g.refused, g.boards, g.first_pass}),
                      (std::vector<int64_t>{w.programmed, w.failed, w.refused, w.boards, w.first_pass}));
        }
    }
}

// The generator names the instances Sqlite and Postgres in place of the default indexes 0 and 1.
INSTANTIATE_TEST_SUITE_P(Ledger, BothBackends, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto &param_info) {
                             return param_info.param == Backend::Sqlite ? "Sqlite" : "Postgres";
                         });

// Eight stations, each on its own connection, reserving at the same moment.
int GrantedAmongRacers(const std::string &location, bool same_address)
{
    constexpr int kStations = 8;
    // This works as a starting gate: each thread opens its ledger, counts itself ready, then spins
    // until all eight are, so that connection time does not spread the reservations out.
    std::atomic<int> ready{0};
    std::atomic<int> granted{0};
    std::atomic<int> failed{0};
    std::vector<std::thread> stations;
    for (int i = 0; i < kStations; ++i) {
        stations.emplace_back([&, i] {
            auto opened = OpenLedger(location, OpenMode::Existing);
            if (!opened) {
                ++failed;
                // A thread that could not open must still count as ready, or the others would spin
                // forever.
                ++ready;
                return;
            }
            // Seventeen characters and the terminating null. With i = 5 the address is
            // 02:00:00:00:01:05, or 02:00:00:00:01:00 when all share one.
            char mac[18];
            std::snprintf(mac, sizeof mac, "02:00:00:00:01:%02X", same_address ? 0 : i);
            ++ready;
            while (ready < kStations) std::this_thread::yield();
            auto r = opened.value()->Reserve(Facts("station-" + std::to_string(i)), mac, "");
            if (!r)
                ++failed;
            else if (r->Granted())
                ++granted;
        });
    }
    for (auto &t : stations) t.join();
    // A refused station counts as neither granted nor failed, so losing the race is fine but a
    // database error is not.
    EXPECT_EQ(failed, 0);
    return granted;
}

TEST(PgLedger, RacingStationsNeverBothTakeOneAddress)
{
    PG_SERVER_OR_END(server);
    // A race is won by timing; several rounds give the loser many chances.
    for (int round = 0; round < 3; ++round) {
        const std::string fresh = server->FreshDatabase("race");
        ASSERT_TRUE(OpenLedger(fresh, OpenMode::Create));
        // Exactly one: 0 would mean the racers shut each other out, 2 that an address was given
        // twice.
        EXPECT_EQ(GrantedAmongRacers(fresh, true), 1) << "round " << round;
    }
    const std::string apart = server->FreshDatabase("race");
    ASSERT_TRUE(OpenLedger(apart, OpenMode::Create));
    // The counterpart: stations with different addresses must not refuse each other, however close
    // in time.
    EXPECT_EQ(GrantedAmongRacers(apart, false), 8);
}

TEST(PgLedger, StationsStartingTogetherCreateTheSchemaOnce)
{
    PG_SERVER_OR_END(server);
    const std::string db = server->FreshDatabase("migrate");
    std::atomic<int> opened{0};
    std::vector<std::thread> stations;
    for (int i = 0; i < 6; ++i)
        stations.emplace_back([&] {
            if (OpenLedger(db, OpenMode::Create)) ++opened;
        });
    for (auto &t : stations) t.join();
    // Every opener must succeed, including those that find another station creating the tables.
    EXPECT_EQ(opened, 6);
    auto conn = test::Connect(db);
    ASSERT_NE(conn, nullptr);
    auto versions = conn->Exec("SELECT count(*) FROM schema_migrations");
    ASSERT_TRUE(versions.Ok()) << versions.Error();
    // One row per migration shows that none was skipped or recorded twice.
    EXPECT_EQ(versions.Text(0, 0), std::to_string(ledger::Migrations().size()));
}

TEST(PgLedger, OpeningIsRefusedWithTheReasonAndWritesNothing)
{
    PG_SERVER_OR_END(server);
    const std::string empty = server->FreshDatabase("empty");
    const std::string ready = server->FreshDatabase("ready");
    ASSERT_TRUE(OpenLedger(ready, OpenMode::Create));
    {
        auto admin = test::Connect(ready);
        ASSERT_NE(admin, nullptr);
        // A role that may read the records but not add any.
        admin->Exec("CREATE ROLE ledger_reader");
        // Roles belong to the whole server, not to one database, so ledger_reader may exist
        // already and the result of CREATE ROLE is not checked. The GRANT fails if the role is
        // missing, so this check covers both.
        ASSERT_TRUE(admin->Exec("GRANT SELECT ON records, releases, schema_migrations TO ledger_reader").Ok());
    }
    // Each reason is a fragment that the message must contain. In "no server", libpq takes the
    // directory given as host for a Unix socket directory and finds no socket there. In "reader
    // only", the options decode to "-c role=ledger_reader", so the session runs with that role's
    // rights.
    struct Case {
        const char *name;
        std::string location;
        OpenMode mode;
        const char *reason;
    } cases[] = {
        {"no ledger yet", empty, OpenMode::Existing, "no ledger in this database"},
        {"no such database", server->Uri("no_such_ledger"), OpenMode::Create, "no_such_ledger"},
        {"no server", "postgresql:///ledger?host=" + test::temp_dir(), OpenMode::Create, "No such file"},
        {"reader only", ready + "&options=-c%20role%3Dledger_reader", OpenMode::Create,
         "may not add and close records"},
    };
    for (const Case &c : cases) {
        auto opened = OpenLedger(c.location, c.mode);
        ASSERT_FALSE(opened) << c.name;
        EXPECT_NE(opened.error().message.find(c.reason), std::string::npos) << c.name << ": " << opened.error().message;
        // The reason must fit on one line, although libpq's own messages can contain line breaks.
        EXPECT_EQ(opened.error().message.find('\n'), std::string::npos) << c.name;
    }
    // Refused as Existing, the empty database got no tables.
    auto conn = test::Connect(empty);
    ASSERT_NE(conn, nullptr);
    // to_regclass gives NULL for a missing table where a plain query would raise an error, so "t"
    // means the table was not created.
    EXPECT_EQ(conn->Exec("SELECT to_regclass('schema_migrations') IS NULL").Text(0, 0), "t");
}

}  // namespace
