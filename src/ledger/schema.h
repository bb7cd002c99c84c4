// The ledger's tables, the same on every database. Times are UTC ISO-8601
// text (2026-12-16T16:41:05Z), so text order is time order everywhere; MAC
// addresses are 00:30:48:A1:B2:C3; images are hex words, "%04X" joined by
// single blanks, word 0 first. Ids are integers given by the database.
#pragma once
#include <string>
#include <vector>

#include "ledger/executor.h"

namespace ledger {

// Which migrations a database has had; created before the first one.
inline const char *const kMigrationsTable = "CREATE TABLE IF NOT EXISTS schema_migrations ("
                                            " version INTEGER PRIMARY KEY,"
                                            " applied_at TEXT NOT NULL)";

struct Migration {
    int version;
    std::vector<std::string> statements;  // "@ID@" stands for the dialect's id column type
    // Only for a database whose INTEGER holds 32 bits (PostgreSQL); SQLite's
    // holds 64 already, and SQLite cannot change a column's type.
    std::vector<std::string> narrow_integer_only = {};
    // Statements only some databases have, taken from their dialect.
    std::vector<std::string> Dialect::*dialect_only = nullptr;
    // Run after the statements, in the same transaction, for what plain SQL
    // cannot give (a fresh random identity).
    Status (*then)(Executor &db) = nullptr;
};

// Applied in order, each with its row in schema_migrations.
const std::vector<Migration> &Migrations();

// The statements of a migration for one kind of database, with its id column
// type filled in.
std::vector<std::string> StatementsFor(const Migration &migration, const Dialect &dialect);

// The highest migration a database has had; 0 when it has no ledger.
Result<int> SchemaVersion(Executor &db);

// A new ledger identity: 128 random bits as 32 lower-case hex digits.
Result<std::string> NewLedgerIdentity();

// Brings the schema up to date in one transaction, one station at a time.
Status Migrate(Executor &db);
// The ledger's tables are there already; an error of state kNoLedger when not.
Status CheckPresent(Executor &db);
// For a ledger only read: present, and its schema the current one.
Status CheckSchema(Executor &db);

}  // namespace ledger
