// The ledger's rules against a real SQLite file: which boards an address may
// go onto, what each record keeps, and how the file is made and opened.
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ledger/location.h"
#include "ledger/schema.h"
#include "ledger/sql_ledger.h"
#include "ledger_fixture.h"

namespace {

using ledger::Outcome;
using test::Closed;
using test::Facts;
using test::LedgerTest;

const std::string kMac = "00:30:48:A1:B2:C3";
// What the asking board holds before its run. It differs from kMac, so the ledger can't take the
// asker for the board that already carries kMac and grant the address again.
const std::string kOtherBoard = "02:00:00:00:00:01";

// Programs kMac at bench-1, then asks for it from bench-2 with a board holding something else. The
// refusal must point to the first record, and must itself be stored as a record that can be looked
// up.
TEST_F(LedgerTest, RefusalIsOnRecordAndNamesTheHolder)
{
    Program(kMac);
    auto r = db_->Reserve(Facts("1111 2222 3333", "bench-2"), kMac, kOtherBoard);
    ASSERT_TRUE(r);
    ASSERT_FALSE(r->Granted());
    // The file is new, so the record Program made has id 1.
    EXPECT_EQ(r->blocked_by->id, 1);
    EXPECT_EQ(r->blocked_by->facts.station, "bench-1");

    auto refused = db_->Find(r->record_id);
    ASSERT_TRUE(refused && refused.value());
    const ledger::Record &rec = *refused.value();
    // A refusal is closed as soon as it is made: no Close call comes before this lookup.
    ASSERT_TRUE(rec.closing);
    EXPECT_EQ(rec.closing->outcome, Outcome::Refused);
    EXPECT_EQ(rec.blocked_by, 1);
    EXPECT_EQ(rec.facts.previous_image, "1111 2222 3333");
    // A refused attempt never holds the address itself.
    EXPECT_FALSE(rec.Landed());
}

// Gives the closing values that differ from those of a plain success, so a column that is dropped,
// swapped or left at a default shows up when the record is read back.
TEST_F(LedgerTest, RecordKeepsWhatTheRunSaid)
{
    const int64_t id = Reserve(kMac);
    ledger::Closing c = Closed(Outcome::WriteFailed, 7, 1);
    // 64 characters is the length of a SHA-256 digest in hex.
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

// A second Close must fail and change nothing, so a late or repeated report can't turn a
// programmed board into a failed one.
TEST_F(LedgerTest, RecordClosesOnceOnly)
{
    const int64_t id = Reserve(kMac);
    ASSERT_TRUE(db_->Close(id, Closed(Outcome::Programmed, 64)));
    auto again = db_->Close(id, Closed(Outcome::WriteFailed, 0));
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().message, "record 1 is not open");
    // An id that was never handed out is refused too, not silently accepted as an update of no
    // rows.
    EXPECT_FALSE(db_->Close(99, Closed(Outcome::Programmed, 64)));
    EXPECT_EQ(db_->Find(id).value()->closing->outcome, Outcome::Programmed);
}

// A run that ended in FileError at word 0 put nothing on its board, so there is a record of kMac
// but no board to release it from.
TEST_F(LedgerTest, ReleaseNeedsAnAddressOnABoard)
{
    Program(kMac, Outcome::FileError, 0);
    auto r = db_->ReleaseAddress(kMac, "bench-1", "scrapped", "2026-12-16T09:00:00Z");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, kMac + " is on no board in the ledger; nothing released");
}

// Fills the ledger with four entries: kMac programmed, a second address failed at word 9, kMac
// refused at bench-2, and a note that reserves no address. The filters and counts below are
// checked against these.
TEST_F(LedgerTest, ListFiltersAndStatsCount)
{
    Program(kMac);
    Program("00:30:48:00:00:01", Outcome::WriteFailed, 9);
    ASSERT_NE(db_->Reserve(Facts("FFFF FFFF FFFF", "bench-2"), kMac, kOtherBoard)->record_id, 0);  // refused
    ASSERT_TRUE(db_->Note(Facts(), Closed(Outcome::EntryEnded, 0, 1)));

    auto by_mac = db_->List({.mac = kMac});
    ASSERT_TRUE(by_mac);
    // The programmed record and the refusal both name kMac; the failed run and the note don't.
    EXPECT_EQ(by_mac->size(), 2u);
    auto refused = db_->List({.outcome = Outcome::Refused});
    ASSERT_EQ(refused->size(), 1u);
    EXPECT_EQ(refused->front().facts.station, "bench-2");
    // The runs are dated 2026-12-16, so a listing that starts the day after is empty.
    EXPECT_EQ(db_->List({.since = "2026-12-17"})->size(), 0u);

    auto stats = db_->Stats({});
    ASSERT_TRUE(stats);
    // One row for each pair of day and station: both stations ran on the same day, which gives two
    // rows, bench-1 first.
    ASSERT_EQ(stats->size(), 2u);
    EXPECT_EQ(stats->at(0).keys, (std::vector<std::string>{"2026-12-16", "bench-1"}));
    EXPECT_EQ(stats->at(0).programmed, 1);
    // Only the WriteFailed run counts here; the EntryEnded note from the same station and day
    // doesn't add to the failures.
    EXPECT_EQ(stats->at(0).failed, 1);
    EXPECT_EQ(stats->at(1).refused, 1);
}

// A listing of one address finds it through the address index, whatever
// else it filters on; a statement that scans every record takes seconds on a
// line's year of records.
TEST_F(LedgerTest, ListingOneAddressUsesItsIndex)
{
    // The cast reaches the SQL side of the ledger, whose executor can run a statement that the
    // general interface doesn't offer.
    auto *sql = dynamic_cast<ledger::SqlLedger *>(db_.get());
    ASSERT_NE(sql, nullptr);
    // The address alone, then with each other kind of filter beside it, since an added condition
    // could lead SQLite to choose a different index or a scan.
    const ledger::ListFilter filters[] = {
        {.mac = kMac},
        {.mac = kMac, .station = "bench-1"},
        {.mac = kMac, .since = "2026-12-16", .before = "2026-12-17", .outcome = Outcome::Programmed},
        {.mac = kMac, .open_only = true},
    };
    for (const ledger::ListFilter &filter : filters) {
        const ledger::SqlLedger::Statement list = ledger::SqlLedger::ListStatement(filter);
        // SQLite answers with its plan and doesn't run the listing, so the check needs no records
        // and no timing. The parameters are still bound, as the statement has placeholders for
        // them.
        auto plan = sql->executor().Run("EXPLAIN QUERY PLAN " + list.sql, list.params);
        ASSERT_TRUE(plan) << plan.error().message;
        std::string steps;
        // Column 3 of a plan row is the readable detail text, such as "SEARCH m USING INDEX ...".
        for (const ledger::Row &row : *plan) steps += row.Text(3) + "\n";
        EXPECT_NE(steps.find("SEARCH m USING INDEX record_macs_by_mac (mac=?)"), std::string::npos) << steps;
        // The index on one table isn't enough: a scan of any other table in the statement would
        // also grow with the ledger.
        EXPECT_EQ(steps.find("SCAN"), std::string::npos) << steps;
    }
}

// Counts the applied migrations over a plain SQLite connection, so the count doesn't pass through
// the ledger code under test.
int64_t SchemaRows(const std::string &path)
{
    sqlite3 *db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_stmt *q = nullptr;
    sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM schema_migrations", -1, &q, nullptr);
    sqlite3_step(q);
    const int64_t n = sqlite3_column_int64(q, 0);
    // The count is read before this, as finalizing ends the row, and the statement goes before the
    // connection, which sqlite3_close won't close while a statement is left.
    sqlite3_finalize(q);
    sqlite3_close(db);
    return n;
}

// Closes the ledger and opens the same file again, this time with the sqlite: prefix. The record
// must still be there, and each migration must be entered once: running them again would add rows
// or fail.
TEST_F(LedgerTest, ReopeningKeepsRecordsAndMigratesOnce)
{
    Program(kMac);
    db_.reset();
    db_ = Open("sqlite:" + path_);
    ASSERT_TRUE(db_);
    EXPECT_EQ(db_->List({})->size(), 1u);
    EXPECT_EQ(SchemaRows(path_), static_cast<int>(ledger::Migrations().size()));
}

// Enters a migration numbered 99 by hand, as a later program would leave it. Opening must fail
// even in Create mode, because this program can't know what such a schema means.
TEST_F(LedgerTest, NewerSchemaIsRefused)
{
    db_.reset();
    sqlite3 *db = nullptr;
    sqlite3_open(path_.c_str(), &db);
    sqlite3_exec(db, "INSERT INTO schema_migrations VALUES (99, '2030-01-01T00:00:00Z')", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    auto opened = ledger::OpenLedger(path_, ledger::OpenMode::Create);
    ASSERT_FALSE(opened);
    // The message gives both numbers; the program's own is the version of the last migration in
    // the list.
    EXPECT_EQ(opened.error().message, "schema version 99 is newer than this program knows (" +
                                          std::to_string(ledger::Migrations().back().version) + ")");
}

// A ledger file as a release of macstamp left it that knew migrations up to
// version, with the statements rows run just after migration rows_after.
void OldLedger(const std::string &path, int version, int rows_after, const std::vector<std::string> &rows)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    auto exec = [&](const std::string &sql) {
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql << sqlite3_errmsg(db);
    };
    exec(ledger::kMigrationsTable);
    for (const ledger::Migration &m : ledger::Migrations()) {
        // Relies on the migrations being listed in rising order of version: the first one past the
        // limit ends the build.
        if (m.version > version) break;
        for (const std::string &sql : ledger::StatementsFor(m, {.id_type = "INTEGER PRIMARY KEY"})) exec(sql);
        // Each step is entered as done, so that OpenLedger later runs just the migrations after
        // version.
        exec("INSERT INTO schema_migrations VALUES (" + std::to_string(m.version) + ", '2026-12-01T00:00:00Z')");
        // With rows_after below version, the remaining migrations run over a table that already
        // holds rows, as they would on a ledger in use.
        if (m.version == rows_after)
            for (const std::string &sql : rows) exec(sql);
    }
    sqlite3_close(db);
}

// A programmed board of mac at station, copied from source's record source_id
// unless source is NULL.
std::string OldRecord(const std::string &mac, const std::string &station, const std::string &source = "NULL",
                      int source_id = 0)
{
    // The ids are decimal here: 32902 is 0x8086 and 4649 is 0x1229. The source goes in as SQL
    // text, so a caller passes NULL bare and a real source with its own single quotes.
    return "INSERT INTO records (started_at, station, program_version, pci_location, vendor_id, device_id,"
           " eeprom_words, template_path, previous_image, mac, ended_at, outcome, word_reached, exit_status,"
           " source, source_id)"
           " VALUES ('2026-12-01T08:00:00Z', '" +
           station + "', 'V0.8', '00:03.0', 32902, 4649, 64, '/bench/82559-64.eep', '', '" + mac +
           "', '2026-12-01T08:00:02Z', 'programmed', 64, 0, " + source + ", " + std::to_string(source_id) + ")";
}

// A ledger made before records kept every address of a board: its boards
// keep their address off other boards once the file is brought up to date.
TEST(LedgerFile, RecordsOfAnOlderSchemaStillHoldTheirAddress)
{
    const std::string path = test::temp_dir() + "/old.db";
    // Stops at version 3 with the record already in, so OpenLedger has to carry it through every
    // later migration.
    OldLedger(path, 3, 3, {OldRecord(kMac, "bench-1")});

    auto opened = ledger::OpenLedger(path, ledger::OpenMode::Create);
    ASSERT_TRUE(opened) << opened.error().message;
    auto other = (*opened)->Reserve(Facts(), kMac, kOtherBoard);
    ASSERT_TRUE(other) << other.error().message;
    EXPECT_FALSE(other->Granted());
    auto listed = (*opened)->List({.mac = kMac});
    ASSERT_TRUE(listed);
    // The old record and the refusal just made.
    ASSERT_EQ(listed->size(), 2u);
    EXPECT_EQ(listed->front().macs, std::vector<std::string>{kMac});
}

// A ledger from before identities gets one of its own when brought up to
// date, kept from then on; and a release an earlier copy brought in lets go
// the copied board only, never the ledger's own board of that address.
TEST(LedgerFile, OlderLedgerGetsAnIdentityAndItsCopiedReleasesOnlyTheirOwnRecords)
{
    const std::string dir = test::temp_dir();
    const std::string stick = "'sqlite:/macstamp/ledger.db'";
    // Rows go in after migration 3, and migration 4 then runs over them. Record 1 is the ledger's
    // own, from bench-2; record 2 is a copy from the stick. The release came from the stick as
    // well and reaches through record 2, so by number alone it would cover record 1 too.
    OldLedger(dir + "/old.db", 4, 3,
              {OldRecord(kMac, "bench-2"), OldRecord(kMac, "bench-1", stick, 1),
               "INSERT INTO releases (released_at, station, mac, reason, through_record, source, source_id)"
               " VALUES ('2026-12-01T09:00:00Z', 'bench-1', '" +
                   kMac + "', 'scrapped', 2, " + stick + ", 1)"});

    std::string identity;
    // The first pass brings the file up to date and makes the identity; the second opens it again
    // and must find the same one. Each pass closes its ledger before the next begins.
    for (int open = 0; open < 2; ++open) {
        auto opened = ledger::OpenLedger(dir + "/old.db", ledger::OpenMode::Create);
        ASSERT_TRUE(opened) << opened.error().message;
        auto id = (*opened)->Identity();
        ASSERT_TRUE(id) << id.error().message;
        EXPECT_EQ(id->size(), 32u);
        EXPECT_EQ(id->find_first_not_of("0123456789abcdef"), std::string::npos) << *id;
        if (open == 0) identity = *id;
        EXPECT_EQ(*id, identity);
        if (open == 1) {
            auto other = (*opened)->Reserve(Facts(), kMac, kOtherBoard);
            ASSERT_TRUE(other) << other.error().message;
            ASSERT_FALSE(other->Granted());
            // Record 1 still blocks the address: the copied release let go record 2 and nothing
            // else.
            EXPECT_EQ(other->blocked_by->id, 1);
        }
    }
    auto fresh = ledger::OpenLedger(dir + "/new.db", ledger::OpenMode::Create);
    ASSERT_TRUE(fresh) << fresh.error().message;
    // A second ledger gets a different identity, so the value is not a constant.
    EXPECT_NE(*(*fresh)->Identity(), identity);
}

// Neither directory exists beforehand, so opening has to make the whole path.
TEST(LedgerFile, MadeWithItsDirectoriesForOwnerAndGroupOnly)
{
    const std::string dir = test::temp_dir() + "/var/macstamp";
    auto opened = ledger::OpenLedger(dir + "/ledger.db", ledger::OpenMode::Create);
    ASSERT_TRUE(opened) << opened.error().message;
    struct stat st;
    ASSERT_EQ(stat(dir.c_str(), &st), 0);
    // The mask keeps the set-id and sticky bits in the comparison, so an extra one of those fails
    // as well.
    EXPECT_EQ(st.st_mode & 07777, 0750u);
    ASSERT_EQ(stat((dir + "/ledger.db").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(LedgerFile, UnusablePlacesAreErrorsNotFiles)
{
    const std::string dir = test::temp_dir();
    // A plain file stands where the path needs a directory.
    test::write_file(dir + "/plain", "");
    auto under_file = ledger::OpenLedger(dir + "/plain/ledger.db", ledger::OpenMode::Create);
    ASSERT_FALSE(under_file);
    EXPECT_EQ(under_file.error().message, dir + "/plain is not a directory");

    auto missing = ledger::OpenLedger(dir + "/none.db", ledger::OpenMode::ReadOnly);
    ASSERT_FALSE(missing);
    // The failed open must not leave an empty file behind, which a later run would find in the
    // ledger's place.
    EXPECT_EQ(access((dir + "/none.db").c_str(), F_OK), -1);

    // The prefix with no path names no file; SQLite itself would take an empty name as a temporary
    // database.
    EXPECT_FALSE(ledger::OpenLedger("sqlite:", ledger::OpenMode::Create));
}

// Each of these would become a local file (or memory) that no other station
// sees, and the guard with it.
TEST(LedgerLocation, OnlyFilesAndServerUrisAreLedgers)
{
    using Kind = ledger::Location::Kind;
    // What each text must parse to: the sqlite: prefix is taken off, a server URI stays whole with
    // its scheme in lower case, and a leading ./ lets a file name hold ':' or '='.
    const struct {
        const char *text;
        Kind kind;
        const char *target;
    } ledgers[] = {
        {"/macstamp/ledger.db", Kind::Sqlite, "/macstamp/ledger.db"},
        {"ledger.db", Kind::Sqlite, "ledger.db"},
        {"sqlite:/macstamp/ledger.db", Kind::Sqlite, "/macstamp/ledger.db"},
        {"./a:b=c.db", Kind::Sqlite, "./a:b=c.db"},
        {"postgresql://db1/ledger", Kind::Postgres, "postgresql://db1/ledger"},
        {"postgres://db1/ledger", Kind::Postgres, "postgres://db1/ledger"},
        {"PostgreSQL://db1/ledger", Kind::Postgres, "postgresql://db1/ledger"},
        {"POSTGRES://db1/ledger", Kind::Postgres, "postgres://db1/ledger"},
    };
    for (const auto &c : ledgers) {
        SCOPED_TRACE(c.text);
        EXPECT_TRUE(ledger::CheckLocation(c.text));
        const ledger::Location where = ledger::ParseLocation(c.text);
        EXPECT_EQ(where.kind, c.kind);
        EXPECT_EQ(where.target, c.target);
    }
    // Near misses of a server URI, libpq's keyword form, and SQLite's own names for memory and URI
    // files. Taken as file names, several would open without complaint.
    const char *const look_alikes[] = {
        "postgresql:/db1/ledger",
        "postgressql://db1/ledger",
        "mysql://db1/ledger",
        "host=db1 dbname=ledger",
        "dbname=ledger",
        ":memory:",
        "sqlite::memory:",
        "file:x.db?mode=memory",
        "sqlite:file:x.db",
        "sqlite:",
        "",
    };
    for (const char *text : look_alikes) {
        SCOPED_TRACE(text);
        const ledger::Status checked = ledger::CheckLocation(text);
        ASSERT_FALSE(checked);
        EXPECT_EQ(checked.error().message,
                  "not a ledger location: expected a file path, sqlite:PATH, or a postgresql:// or postgres:// "
                  "URI (write ./NAME for a file whose name holds ':' or '=')");
        // Opening applies the same check, so a caller that skips CheckLocation is refused too.
        EXPECT_FALSE(ledger::OpenLedger(text, ledger::OpenMode::Create));
    }
}

// A file that is there but holds no ledger is never taken over, whatever the
// mode: not even switched to WAL.
TEST(LedgerFile, FileThatIsNoLedgerIsLeftAsItIs)
{
    const std::string dir = test::temp_dir();
    // Makes a real SQLite database from the given statements and returns its path. It closes the
    // connection, so the bytes read later are the finished file.
    auto foreign = [&](const std::string &name, const char *sql) {
        const std::string path = dir + "/" + name;
        sqlite3 *db = nullptr;
        sqlite3_open(path.c_str(), &db);
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        return path;
    };
    const std::string files[] = {
        test::write_file(dir + "/empty.db", ""),
        test::write_file(dir + "/notes.txt", "bench notes, not a database\n"),
        foreign("other.db", "CREATE TABLE parts (id INTEGER, name TEXT)"),
        // Another program's migrations table, under the same name.
        foreign("rails.db",
                "CREATE TABLE schema_migrations (version TEXT); INSERT INTO schema_migrations VALUES ('7')"),
    };
    for (const std::string &path : files) {
        const std::string before = test::read_file(path);
        // Create is included: it may make a ledger where there is no file, but not inside one that
        // exists.
        for (ledger::OpenMode mode :
             {ledger::OpenMode::Existing, ledger::OpenMode::Create, ledger::OpenMode::ReadOnly}) {
            SCOPED_TRACE(path + " mode " + std::to_string(static_cast<int>(mode)));
            auto opened = ledger::OpenLedger(path, mode);
            ASSERT_FALSE(opened);
            // kNoLedger is kept for a path with nothing there; a caller that offers to create a
            // ledger on that state must not do so over someone's file.
            EXPECT_NE(opened.error().state, ledger::kNoLedger);
            // Comparing all bytes also catches a switch to WAL, which SQLite records in the file's
            // header.
            EXPECT_EQ(test::read_file(path), before);
            EXPECT_NE(access((path + "-wal").c_str(), F_OK), 0);
        }
    }
    auto empty = ledger::OpenLedger(files[0], ledger::OpenMode::Existing);
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().message, files[0] + " is not a macstamp ledger");
}

// Neither of these modes may make anything, so a mistyped path is reported instead of starting an
// empty ledger that knows of no address in use.
TEST(LedgerFile, MissingLedgerIsSaidAndNotMade)
{
    const std::string dir = test::temp_dir();
    const std::string path = dir + "/macstamp/leger.db";
    for (ledger::OpenMode mode : {ledger::OpenMode::Existing, ledger::OpenMode::ReadOnly}) {
        auto opened = ledger::OpenLedger(path, mode);
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.error().state, ledger::kNoLedger);
    }
    // The parent directory must not appear either.
    EXPECT_NE(access((dir + "/macstamp").c_str(), F_OK), 0);
    EXPECT_EQ(ledger::NoLedgerMessage(path),
              "ledger " + path + " does not exist; create it with macstamp-ledger init " + path);
}

TEST(LedgerFile, ReadOnlyDirectoryRefusedWhenNotRoot)
{
    // Permission bits don't stop root, so the open below would succeed.
    if (geteuid() == 0) GTEST_SKIP() << "root writes anywhere";
    const std::string dir = test::temp_dir() + "/locked";
    // Mode 0500 lets the owner list and enter the directory but not add a file to it.
    ASSERT_EQ(mkdir(dir.c_str(), 0500), 0);
    EXPECT_FALSE(ledger::OpenLedger(dir + "/ledger.db", ledger::OpenMode::Create));
    chmod(dir.c_str(), 0700);
}

}  // namespace
