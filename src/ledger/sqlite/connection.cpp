#include "ledger/sqlite/connection.h"

#include <chrono>
#include <thread>

namespace ledger::sqlite {

namespace {

// A second station writing at the same moment holds the lock for a few
// milliseconds; waiting this long covers any such write with room to spare.
constexpr int kBusyTimeoutMs = 5000;

Error ErrorOf(sqlite3 *db) { return Error{db != nullptr ? sqlite3_errmsg(db) : "out of memory"}; }

}  // namespace

Statement &Statement::Bind(int index, const std::string &text)
{
    sqlite3_bind_text(stmt_.get(), index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
}

Statement &Statement::Bind(int index, int64_t number)
{
    sqlite3_bind_int64(stmt_.get(), index, number);
    return *this;
}

Statement &Statement::BindNull(int index)
{
    sqlite3_bind_null(stmt_.get(), index);
    return *this;
}

Statement &Statement::BindOptional(int index, const std::string &text)
{
    return text.empty() ? BindNull(index) : Bind(index, text);
}

Result<bool> Statement::Step()
{
    int rc = sqlite3_step(stmt_.get());
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    return ErrorOf(db_);
}

Status Statement::Run()
{
    for (;;) {
        Result<bool> row = Step();
        if (!row) return row.error();
        if (!*row) return Ok();
    }
}

std::string Statement::Text(int column) const
{
    const unsigned char *text = sqlite3_column_text(stmt_.get(), column);
    if (text == nullptr) return {};
    return std::string(reinterpret_cast<const char *>(text),
                       static_cast<size_t>(sqlite3_column_bytes(stmt_.get(), column)));
}

int64_t Statement::Int(int column) const { return sqlite3_column_int64(stmt_.get(), column); }

bool Statement::IsNull(int column) const { return sqlite3_column_type(stmt_.get(), column) == SQLITE_NULL; }

Result<Connection> Connection::Open(const std::string &path, bool read_only)
{
    sqlite3 *raw = nullptr;
    // The file is made beforehand with its own permissions, never here.
    int flags = (read_only ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOFOLLOW;
    int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
    DbHandle db(raw);
    if (rc != SQLITE_OK) return ErrorOf(raw);
    sqlite3_extended_result_codes(raw, 1);
    sqlite3_busy_timeout(raw, kBusyTimeoutMs);
    return Connection(std::move(db));
}

Result<Statement> Connection::Prepare(const char *sql)
{
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db_.get(), sql, -1, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return LastError();
    }
    return Statement(db_.get(), stmt);
}

Status Connection::Exec(const std::string &sql)
{
    if (sqlite3_exec(db_.get(), sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) return LastError();
    return Ok();
}

Status Connection::UseWal()
{
    // Leaving the rollback journal needs the file to itself. A station opening
    // the same new ledger at this moment holds it for a few milliseconds, and
    // SQLite then answers "locked" at once without its busy handler; the wait
    // the handler would have given is made here, with the same limit.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
    for (;;) {
        const int rc = sqlite3_exec(db_.get(), "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK) return Ok();
        if ((rc & 0xff) != SQLITE_BUSY || std::chrono::steady_clock::now() >= deadline) return LastError();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

Error Connection::LastError() const { return ErrorOf(db_.get()); }

Result<Transaction> Transaction::Begin(Connection &db)
{
    Status begun = db.Exec("BEGIN IMMEDIATE");
    if (!begun) return begun.error();
    return Transaction(&db);
}

Transaction::~Transaction()
{
    if (db_ != nullptr) db_->Exec("ROLLBACK");
}

Status Transaction::Commit()
{
    Status done = db_->Exec("COMMIT");
    // A failed COMMIT leaves the transaction open; the destructor rolls it back.
    if (done) db_ = nullptr;
    return done;
}

}  // namespace ledger::sqlite
