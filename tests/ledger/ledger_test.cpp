// The ledger's rules against a real SQLite file: which boards an address may
// go onto, what each record keeps, and how the file is made and opened.
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ledger/schema.h"
#include "ledger_fixture.h"

namespace {

using ledger::Outcome;
using test::Closed;
using test::Facts;
using test::LedgerTest;

const std::string kMac = "00:30:48:A1:B2:C3";
const std::string kOtherBoard = "02:00:00:00:00:01";

TEST_F(LedgerTest, RefusalIsOnRecordAndNamesTheHolder)
{
    Program(kMac);
    auto r = db_->Reserve(Facts("1111 2222 3333", "bench-2"), kMac, kOtherBoard);
    ASSERT_TRUE(r);
    ASSERT_FALSE(r->Granted());
    EXPECT_EQ(r->blocked_by->id, 1);
    EXPECT_EQ(r->blocked_by->facts.station, "bench-1");

    auto refused = db_->Find(r->record_id);
    ASSERT_TRUE(refused && refused.value());
    const ledger::Record &rec = *refused.value();
    ASSERT_TRUE(rec.closing);
    EXPECT_EQ(rec.closing->outcome, Outcome::Refused);
    EXPECT_EQ(rec.blocked_by, 1);
    EXPECT_EQ(rec.facts.previous_image, "1111 2222 3333");
    // A refused attempt never holds the address itself.
    EXPECT_FALSE(rec.Landed());
}

TEST_F(LedgerTest, RecordKeepsWhatTheRunSaid)
{
    const int64_t id = Reserve(kMac);
    ledger::Closing c = Closed(Outcome::WriteFailed, 7, 1);
    c.template_sha256 = std::string(64, 'a');
    c.written_image = "3000 A148 C3B2";
    ASSERT_TRUE(db_->Close(id, c));

    auto found = db_->Find(id);
    ASSERT_TRUE(found && found.value());
    const ledger::Record &r = *found.value();
    EXPECT_EQ(r.mac, kMac);
    EXPECT_EQ(r.facts.pci_location, "00:03.0");
    EXPECT_EQ(r.facts.vendor_id, 0x8086);
    EXPECT_EQ(r.facts.device_id, 0x1229);
    EXPECT_EQ(r.facts.template_path, "/bench/82559-64.eep");
    ASSERT_TRUE(r.closing);
    EXPECT_EQ(r.closing->outcome, Outcome::WriteFailed);
    EXPECT_EQ(r.closing->word_reached, 7);
    EXPECT_EQ(r.closing->exit_status, 1);
    EXPECT_EQ(r.closing->template_sha256, std::string(64, 'a'));
    EXPECT_EQ(r.closing->written_image, "3000 A148 C3B2");
}

TEST_F(LedgerTest, RecordClosesOnceOnly)
{
    const int64_t id = Reserve(kMac);
    ASSERT_TRUE(db_->Close(id, Closed(Outcome::Programmed, 64)));
    auto again = db_->Close(id, Closed(Outcome::WriteFailed, 0));
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().message, "record 1 is not open");
    EXPECT_FALSE(db_->Close(99, Closed(Outcome::Programmed, 64)));
    EXPECT_EQ(db_->Find(id).value()->closing->outcome, Outcome::Programmed);
}

TEST_F(LedgerTest, ReleaseNeedsAnAddressOnABoard)
{
    Program(kMac, Outcome::FileError, 0);
    auto r = db_->ReleaseAddress(kMac, "bench-1", "scrapped", "2026-12-16T09:00:00Z");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, kMac + " is on no board in the ledger; nothing released");
}

TEST_F(LedgerTest, ListFiltersAndStatsCount)
{
    Program(kMac);
    Program("00:30:48:00:00:01", Outcome::WriteFailed, 9);
    ASSERT_NE(db_->Reserve(Facts("FFFF FFFF FFFF", "bench-2"), kMac, kOtherBoard)->record_id, 0);  // refused
    ASSERT_TRUE(db_->Note(Facts(), Closed(Outcome::EntryEnded, 0, 1)));

    auto by_mac = db_->List({.mac = kMac});
    ASSERT_TRUE(by_mac);
    EXPECT_EQ(by_mac->size(), 2u);
    auto refused = db_->List({.outcome = Outcome::Refused});
    ASSERT_EQ(refused->size(), 1u);
    EXPECT_EQ(refused->front().facts.station, "bench-2");
    EXPECT_EQ(db_->List({.since = "2026-12-17"})->size(), 0u);

    auto stats = db_->Stats({});
    ASSERT_TRUE(stats);
    ASSERT_EQ(stats->size(), 2u);
    EXPECT_EQ(stats->at(0).keys, (std::vector<std::string>{"2026-12-16", "bench-1"}));
    EXPECT_EQ(stats->at(0).programmed, 1);
    EXPECT_EQ(stats->at(0).failed, 1);
    EXPECT_EQ(stats->at(1).refused, 1);
}

int64_t SchemaRows(const std::string &path)
{
    sqlite3 *db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_stmt *q = nullptr;
    sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM schema_migrations", -1, &q, nullptr);
    sqlite3_step(q);
    const int64_t n = sqlite3_column_int64(q, 0);
    sqlite3_finalize(q);
    sqlite3_close(db);
    return n;
}

TEST_F(LedgerTest, ReopeningKeepsRecordsAndMigratesOnce)
{
    Program(kMac);
    db_.reset();
    db_ = Open("sqlite:" + path_);
    ASSERT_TRUE(db_);
    EXPECT_EQ(db_->List({})->size(), 1u);
    EXPECT_EQ(SchemaRows(path_), static_cast<int>(ledger::Migrations().size()));
}

TEST_F(LedgerTest, NewerSchemaIsRefused)
{
    db_.reset();
    sqlite3 *db = nullptr;
    sqlite3_open(path_.c_str(), &db);
    sqlite3_exec(db, "INSERT INTO schema_migrations VALUES (99, '2030-01-01T00:00:00Z')", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    auto opened = ledger::OpenLedger(path_, ledger::OpenMode::Create);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().message, "schema version 99 is newer than this program knows (" +
                                          std::to_string(ledger::Migrations().back().version) + ")");
}

// A ledger made before records kept every address of a board: its boards
// keep their address off other boards once the file is brought up to date.
TEST(LedgerFile, RecordsOfAnOlderSchemaStillHoldTheirAddress)
{
    const std::string path = test::temp_dir() + "/old.db";
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    auto exec = [&](const std::string &sql) {
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql << sqlite3_errmsg(db);
    };
    exec(ledger::kMigrationsTable);
    for (const ledger::Migration &m : ledger::Migrations()) {
        if (m.version > 3) break;
        for (const std::string &sql : ledger::StatementsFor(m, {.id_type = "INTEGER PRIMARY KEY"})) exec(sql);
        exec("INSERT INTO schema_migrations VALUES (" + std::to_string(m.version) + ", '2026-12-01T00:00:00Z')");
    }
    exec("INSERT INTO records (started_at, station, program_version, pci_location, vendor_id, device_id,"
         " eeprom_words, template_path, previous_image, mac, ended_at, outcome, word_reached, exit_status)"
         " VALUES ('2026-12-01T08:00:00Z', 'bench-1', 'V0.8', '00:03.0', 32902, 4649, 64, '/bench/82559-64.eep',"
         " '', '" +
         kMac + "', '2026-12-01T08:00:02Z', 'programmed', 64, 0)");
    sqlite3_close(db);

    auto opened = ledger::OpenLedger(path, ledger::OpenMode::Create);
    ASSERT_TRUE(opened) << opened.error().message;
    auto other = (*opened)->Reserve(Facts(), kMac, kOtherBoard);
    ASSERT_TRUE(other) << other.error().message;
    EXPECT_FALSE(other->Granted());
    auto listed = (*opened)->List({.mac = kMac});
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->size(), 2u);
    EXPECT_EQ(listed->front().macs, std::vector<std::string>{kMac});
}

TEST(LedgerFile, MadeWithItsDirectoriesForOwnerAndGroupOnly)
{
    const std::string dir = test::temp_dir() + "/var/macstamp";
    auto opened = ledger::OpenLedger(dir + "/ledger.db", ledger::OpenMode::Create);
    ASSERT_TRUE(opened) << opened.error().message;
    struct stat st;
    ASSERT_EQ(stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0750u);
    ASSERT_EQ(stat((dir + "/ledger.db").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(LedgerFile, UnusablePlacesAreErrorsNotFiles)
{
    const std::string dir = test::temp_dir();
    test::write_file(dir + "/plain", "");
    auto under_file = ledger::OpenLedger(dir + "/plain/ledger.db", ledger::OpenMode::Create);
    ASSERT_FALSE(under_file);
    EXPECT_EQ(under_file.error().message, dir + "/plain is not a directory");

    auto missing = ledger::OpenLedger(dir + "/none.db", ledger::OpenMode::ReadOnly);
    ASSERT_FALSE(missing);
    EXPECT_EQ(access((dir + "/none.db").c_str(), F_OK), -1);

    auto not_ledger = ledger::OpenLedger(dir + "/plain", ledger::OpenMode::ReadOnly);
    EXPECT_FALSE(not_ledger);
    EXPECT_FALSE(ledger::OpenLedger("sqlite:", ledger::OpenMode::Create));
}

TEST(LedgerFile, ReadOnlyDirectoryRefusedWhenNotRoot)
{
    if (geteuid() == 0) GTEST_SKIP() << "root writes anywhere";
    const std::string dir = test::temp_dir() + "/locked";
    ASSERT_EQ(mkdir(dir.c_str(), 0500), 0);
    EXPECT_FALSE(ledger::OpenLedger(dir + "/ledger.db", ledger::OpenMode::Create));
    chmod(dir.c_str(), 0700);
}

}  // namespace
