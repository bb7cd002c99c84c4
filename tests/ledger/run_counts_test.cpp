// The counts kept per hour and per day on real SQLite files.
#include <sqlite3.h>

#include "ledger/run_counts_check.h"
#include "support/cli.h"

namespace test::counts {

namespace {

// Rows of a statement on the file at path, read by a connection of the test's own.
Query FileQuery(const std::string &path)
{
    // The path is captured by value, so the query may outlive the argument. Each call opens its
    // own connection and so sees what has been committed to the file.
    return [path](const std::string &sql) {
        std::vector<std::string> rows;
        sqlite3 *db = nullptr;
        EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt *stmt = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        // After a failed prepare stmt is null, and the query yields no rows.
        while (stmt != nullptr && sqlite3_step(stmt) == SQLITE_ROW) {
            std::string row;
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                const unsigned char *cell = sqlite3_column_text(stmt, i);
                // SQLite returns a null pointer for an SQL NULL, which std::string must not be
                // given. Numbers arrive as text, so a row reads like a|NULL|3.
                row += (i ? "|" : "") + std::string(cell ? reinterpret_cast<const char *>(cell) : "NULL");
            }
            rows.push_back(row);
        }
        // Finalized first, since sqlite3_close refuses a connection that still has statements.
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        return rows;
    };
}

TEST(LedgerCounts, KeptCountsAreARecountOfTheRecords)
{
    const std::string dir = temp_dir();
    auto db = ledger::OpenLedger(NewLedger(dir + "/line.db"), ledger::OpenMode::Existing);
    auto other = ledger::OpenLedger(NewLedger(dir + "/stick.db"), ledger::OpenMode::Existing);
    ASSERT_TRUE(db && other);
    // Both ledgers start empty; the second serves as the source of the copied records.
    FillLine(**db, **other);
    ExpectCountsMatchRecords(FileQuery(dir + "/line.db"));
    ExpectStatsAgreeEitherWay(**db);
}

// A ledger made before the counts gets them, from its records, when it is
// brought up to date.
TEST(LedgerCounts, MigrationCountsTheRecordsAlreadyThere)
{
    const std::string dir = temp_dir();
    const std::string path = dir + "/line.db";
    {
        auto db = ledger::OpenLedger(NewLedger(path), ledger::OpenMode::Existing);
        auto other = ledger::OpenLedger(NewLedger(dir + "/stick.db"), ledger::OpenMode::Existing);
        ASSERT_TRUE(db && other);
        FillLine(**db, **other);
    }
    sqlite3 *raw = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
    // Takes the file back to before version 8: the tables, indexes and triggers go, and so does
    // the row that marks the migration as done. The records stay, as the source for the new
    // counts.
    ASSERT_EQ(
        sqlite3_exec(raw,
                     "DROP TABLE run_hours; DROP TABLE run_days; DROP INDEX records_open;"
                     " DROP INDEX records_open_by_start; DROP TRIGGER records_counted_new;"
                     " DROP TRIGGER records_counted_closed; DROP TRIGGER record_macs_counted; DROP TABLE landed_macs;"
                     " DELETE FROM schema_migrations WHERE version = 8",
                     nullptr, nullptr, nullptr),
        SQLITE_OK)
        << sqlite3_errmsg(raw);
    sqlite3_close(raw);
    // Opening runs the migration; the ledger is closed again at the end of the statement, before
    // the counts are read.
    ASSERT_TRUE(ledger::OpenLedger(path, ledger::OpenMode::Existing));
    ExpectCountsMatchRecords(FileQuery(path));
}

}  // namespace

}  // namespace test::counts
