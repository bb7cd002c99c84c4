// SQLite handles that close themselves, and statements that only ever take
// their values as bound parameters.
#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "ledger/result.h"

namespace ledger::sqlite {

struct DbCloser {
    void operator()(sqlite3 *db) const { sqlite3_close_v2(db); }
};
using DbHandle = std::unique_ptr<sqlite3, DbCloser>;

struct StmtFinalizer {
    void operator()(sqlite3_stmt *stmt) const { sqlite3_finalize(stmt); }
};

// One prepared statement. Binding counts parameters from 1, as SQLite does.
class Statement {
public:
    Statement(sqlite3 *db, sqlite3_stmt *stmt) : db_(db), stmt_(stmt) {}

    Statement &Bind(int index, const std::string &text);
    Statement &Bind(int index, int64_t number);
    Statement &BindNull(int index);
    // NULL for an empty text.
    Statement &BindOptional(int index, const std::string &text);

    // True for a row, false when done; an error otherwise.
    Result<bool> Step();
    // Runs a statement that returns no rows.
    Status Run();

    std::string Text(int column) const;
    int64_t Int(int column) const;
    bool IsNull(int column) const;

private:
    sqlite3 *db_;
    std::unique_ptr<sqlite3_stmt, StmtFinalizer> stmt_;
};

class Connection {
public:
    // Opens the file read-write, or only for reading.
    static Result<Connection> Open(const std::string &path, bool read_only);

    Result<Statement> Prepare(const char *sql);
    // Statements without parameters only (pragmas, schema, transactions).
    Status Exec(const std::string &sql);
    // Puts the file into WAL mode, waiting as long as for any other lock.
    Status UseWal();
    Error LastError() const;
    sqlite3 *get() const { return db_.get(); }

private:
    explicit Connection(DbHandle db) : db_(std::move(db)) {}
    DbHandle db_;
};

// BEGIN IMMEDIATE: takes the write lock at once, so a check and the insert
// that depends on it are never split by another writer. Rolled back unless
// committed.
class Transaction {
public:
    static Result<Transaction> Begin(Connection &db);
    Transaction(Transaction &&other) noexcept : db_(other.db_) { other.db_ = nullptr; }
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    Transaction &operator=(Transaction &&) = delete;
    ~Transaction();

    Status Commit();

private:
    explicit Transaction(Connection *db) : db_(db) {}
    Connection *db_;
};

}  // namespace ledger::sqlite
