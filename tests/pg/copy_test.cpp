// macstamp-ledger copy between the backends: a station's SQLite file into the
// shared server and back gives every record and release as it was, with the
// links between them intact; copying again adds nothing twice.
#include <gtest/gtest.h>

#include <map>
#include <tuple>

#include "ledger/copy.h"
#include "ledger/copy_table.h"
#include "ledger/ledger.h"
#include "ledger/schema.h"
#include "support/cli.h"
#include "support/ledger_facts.h"
#include "support/pg_server.h"

namespace test::copy {

namespace {

// Statements run one by one on a connection of the test's own to location.
void Exec(const std::string &location, const std::vector<std::string> &statements)
{
    auto admin = Connect(location);
    ASSERT_NE(admin, nullptr);
    for (const std::string &sql : statements) {
        auto done = admin->Exec(sql);
        ASSERT_TRUE(done.Ok()) << sql << ": " << done.Error();
    }
}

// The ledger in one database of the suite's server. A new ledger there is the
// old one emptied and given a new identity, which is all a ledger made anew
// differs by, and costs no migration.
Side ServerSide(const std::string &location)
{
    Side side;
    side.fresh = [location]() -> std::unique_ptr<ledger::Ledger> {
        auto opened = ledger::OpenLedger(location, ledger::OpenMode::Create);
        EXPECT_TRUE(opened) << opened.error().message;
        if (!opened) return nullptr;
        auto identity = ledger::NewLedgerIdentity();
        EXPECT_TRUE(identity);
        // The ledger's own triggers refuse to empty it; the suite's superuser
        // steps around them, as only a test may.
        Exec(location,
             {"SET session_replication_role = replica",
              "TRUNCATE records, releases, record_macs, release_records, clashes RESTART IDENTITY",
              "UPDATE ledger_identity SET id = '" + *identity + "'", "SET session_replication_role = DEFAULT"});
        return std::move(opened.value());
    };
    side.power_cut = [location](ledger::Ledger &, bool on) {
        if (on)
            Exec(location, {"CREATE FUNCTION power_cut() RETURNS trigger LANGUAGE plpgsql AS"
                            " $$BEGIN RAISE EXCEPTION 'power lost'; END$$",
                            "CREATE TRIGGER power_cut BEFORE INSERT ON releases"
                            " FOR EACH ROW EXECUTE FUNCTION power_cut()"});
        else
            Exec(location, {"DROP TRIGGER power_cut ON releases", "DROP FUNCTION power_cut()"});
    };
    return side;
}

// Every case of the copy table both ways between a file and the server, on
// one database of the server made anew for each.
TEST(PgCopy, EveryCaseOfTheTableBothWays)
{
    PG_SERVER_OR_END(server);
    const std::string location = server->FreshDatabase("copy_table");
    ASSERT_FALSE(location.empty());
    Side shared = ServerSide(location);
    for (const CopyCase &c : CopyCases()) {
        const std::string dir = temp_dir();
        Side file = FileSide(dir + "/" + c.name + ".db");
        {
            SCOPED_TRACE(std::string("file to server: ") + c.name);
            c.run(file, shared);
        }
        {
            SCOPED_TRACE(std::string("server to file: ") + c.name);
            c.run(shared, file);
        }
    }
}

}  // namespace

}  // namespace test::copy

namespace {

using namespace ledger;

// A run of station at pci, started at `at`; the part held an image that
// names the board, so every record differs from the others.
RunFacts Facts(const std::string &station, const std::string &pci, const std::string &at)
{
    RunFacts f = test::Facts("3000 A148 C3B2 " + pci, station, pci);
    f.started_at = at;
    return f;
}

// A closing with every field a run fills for that outcome.
Closing Closed(Outcome outcome, uint16_t word, int status)
{
    Closing c = test::ClosedWritten(outcome, word, status, word > 0 ? "0030 A148 C3B2 FFFF" : "");
    if (outcome == Outcome::FileError) c.template_sha256.clear();
    return c;
}

std::unique_ptr<Ledger> Open(const std::string &location)
{
    auto opened = OpenLedger(location, OpenMode::Create);
    EXPECT_TRUE(opened) << location << ": " << (opened ? "" : opened.error().message);
    return opened ? std::move(opened.value()) : nullptr;
}

// A station's day: programmed, refused, failed past the address, ended
// without one, a release, and a reservation left open by a lost server.
void FillStation(Ledger &l)
{
    const std::string a = "00:30:48:A1:B2:C3", b = "00:30:48:A1:B2:C4";
    auto first = l.Reserve(Facts("A", "00:03.0", "2026-12-16T10:00:00Z"), a, "");
    ASSERT_TRUE(first && l.Close(first->record_id, Closed(Outcome::Programmed, 64, 0)));
    auto refused = l.Reserve(Facts("A", "00:04.0", "2026-12-16T10:01:00Z"), a, "00:30:48:00:00:01");
    ASSERT_TRUE(refused && !refused->Granted());
    auto failed = l.Reserve(Facts("A", "00:04.0", "2026-12-16T10:02:00Z"), b, "00:30:48:00:00:01");
    ASSERT_TRUE(failed && l.Close(failed->record_id, Closed(Outcome::WriteFailed, 7, 1)));
    ASSERT_TRUE(l.Note(Facts("A", "00:05.0", "2026-12-16T10:03:00Z"), Closed(Outcome::EntryEnded, 0, 1)));
    ASSERT_TRUE(l.ReleaseAddress(b, "A", "board scrapped", "2026-12-16T10:04:00Z"));
    auto open = l.Reserve(Facts("A", "00:06.0", "2026-12-16T10:05:00Z"), "00:30:48:A1:B2:C5", "");
    ASSERT_TRUE(open && open->Granted());
}

// A record as text, its links as positions in the list rather than ids.
std::vector<std::string> Rows(Ledger &l)
{
    auto records = l.List({});
    auto releases = l.Releases("");
    EXPECT_TRUE(records && releases);
    std::map<int64_t, size_t> position;
    for (size_t i = 0; i < records->size(); ++i) position[(*records)[i].id] = i;
    std::vector<std::string> rows;
    for (const Record &r : *records) {
        const auto &f = r.facts;
        std::string row = f.started_at + "|" + f.station + "|" + f.program_version + "|" + f.pci_location + "|" +
                          std::to_string(f.vendor_id) + "|" + std::to_string(f.device_id) + "|" +
                          std::to_string(f.eeprom_words) + "|" + f.template_path + "|" + f.previous_image + "|" +
                          r.mac + "|" + (r.blocked_by ? "#" + std::to_string(position[*r.blocked_by]) : "-");
        if (r.closing) {
            const Closing &c = *r.closing;
            row += "|" + c.ended_at + "|" + std::string(OutcomeName(c.outcome)) + "|" + std::to_string(c.word_reached) +
                   "|" + c.template_sha256 + "|" + c.written_image + "|" + std::to_string(c.exit_status);
        } else {
            row += "|open";
        }
        rows.push_back(row);
    }
    for (const Release &rel : *releases)
        rows.push_back("release|" + rel.released_at + "|" + rel.station + "|" + rel.mac + "|" + rel.reason + "|#" +
                       std::to_string(position[rel.through_record]));
    return rows;
}

TEST(LedgerCopy, SqliteToPostgresAndBackKeepsEveryRecord)
{
    PG_SERVER_OR_END(server);
    const std::string station = "sqlite:" + test::temp_dir() + "/station.db";
    const std::string shared = server->FreshDatabase("copy");
    const std::string back = "sqlite:" + test::temp_dir() + "/back.db";
    auto from = Open(station);
    auto to = Open(shared);
    auto again = Open(back);
    ASSERT_TRUE(from && to && again);
    FillStation(*from);
    // The shared ledger holds another station's record already.
    ASSERT_TRUE(to->Reserve(Facts("B", "00:03.0", "2026-12-16T09:00:00Z"), "00:30:48:BB:00:01", ""));

    auto there = CopyLedger(*from, *to, false);
    ASSERT_TRUE(there) << there.error().message;
    EXPECT_EQ(there->records, 5);
    EXPECT_EQ(there->releases, 1);
    EXPECT_EQ(there->already, 0);

    auto home = CopyLedger(*to, *again, false);
    ASSERT_TRUE(home) << home.error().message;
    EXPECT_EQ(home->records, 6);

    // Back home, B's record comes first; the rest is the station's day as it was.
    std::vector<std::string> want = Rows(*from);
    std::vector<std::string> got = Rows(*again);
    ASSERT_EQ(got.size(), want.size() + 1);
    got.erase(got.begin());
    for (std::string &row : got) {
        // Positions moved by one with B's record in front.
        for (size_t at = row.find('#'); at != std::string::npos; at = row.find('#', at + 1)) {
            const size_t end = row.find('|', at);
            const int n = std::stoi(row.substr(at + 1, end - at - 1));
            row.replace(at + 1, end - at - 1, std::to_string(n - 1));
        }
    }
    EXPECT_EQ(got, want);
}

TEST(LedgerCopy, CopyingTheSameLedgerAgainAddsNothing)
{
    PG_SERVER_OR_END(server);
    const std::string station = "sqlite:" + test::temp_dir() + "/station.db";
    const std::string shared = server->FreshDatabase("copy_again");
    auto from = Open(station);
    auto to = Open(shared);
    ASSERT_TRUE(from && to);
    FillStation(*from);
    ASSERT_TRUE(CopyLedger(*from, *to, false));
    // Another run at the station since: only that one goes across.
    ASSERT_TRUE(from->Note(Facts("A", "00:07.0", "2026-12-16T11:00:00Z"), Closed(Outcome::FileError, 0, 1)));
    auto second = CopyLedger(*from, *to, false);
    ASSERT_TRUE(second) << second.error().message;
    EXPECT_EQ(second->records, 1);
    EXPECT_EQ(second->releases, 0);
    EXPECT_EQ(second->already, 6);
    EXPECT_EQ(to->List({})->size(), 6u);
}

TEST(LedgerCopy, CopiedAddressesStillBlockOtherBoards)
{
    PG_SERVER_OR_END(server);
    const std::string station = "sqlite:" + test::temp_dir() + "/station.db";
    auto from = Open(station);
    auto to = Open(server->FreshDatabase("copy_guard"));
    ASSERT_TRUE(from && to);
    FillStation(*from);
    ASSERT_TRUE(CopyLedger(*from, *to, false));
    struct Case {
        const char *mac;
        bool granted;
    } cases[] = {
        {"00:30:48:A1:B2:C3", false},  // programmed at station A
        {"00:30:48:A1:B2:C4", true},   // released there
        {"00:30:48:A1:B2:C5", false},  // reservation left open there
    };
    for (const Case &c : cases) {
        auto r = to->Reserve(Facts("B", "00:09.0", "2026-12-16T12:00:00Z"), c.mac, "00:30:48:00:00:09");
        ASSERT_TRUE(r) << c.mac;
        EXPECT_EQ(r->Granted(), c.granted) << c.mac;
    }
}

}  // namespace
