#include "ledger/sqlite/connection.h"

#include <cctype>
#include <chrono>

#include "ledger/wait.h"

namespace ledger::sqlite {

namespace {

// A second station writing at the same moment holds the lock for a few
// milliseconds; waiting this long covers any such write with room to spare.
constexpr int kBusyTimeoutMs = 5000;
// The pause between two looks at a lock held by another writer.
constexpr int kLockPollMs = 5;

// BEGIN IMMEDIATE takes the write lock at once, so a check and the insert
// that depends on it are never split by another writer.
const Dialect kDialect{
    .placeholder = '?',
    .id_type = "INTEGER PRIMARY KEY",
    .narrow_integer = false,
    .begin = "BEGIN IMMEDIATE",
    .begin_schema = "BEGIN IMMEDIATE",
    .schema_lock = "",
    .table_exists = "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?1",
    .retry_states = {"busy"},
    .attempts = 3,
    .count_rules =
        {
            "CREATE TRIGGER records_counted_new AFTER INSERT ON records FOR EACH ROW WHEN NEW.outcome IS NOT NULL"
            " BEGIN @CLOSED@ END",
            "CREATE TRIGGER records_counted_closed AFTER UPDATE OF outcome ON records FOR EACH ROW"
            " WHEN OLD.outcome IS NULL AND NEW.outcome IS NOT NULL BEGIN @CLOSED@ END",
            "CREATE TRIGGER record_macs_counted AFTER INSERT ON record_macs FOR EACH ROW BEGIN @ADDRESS@ END",
        },
};

struct StmtFinalizer {
    void operator()(sqlite3_stmt *stmt) const { sqlite3_finalize(stmt); }
};

Error ErrorOf(sqlite3 *db)
{
    if (db == nullptr) return Error{"out of memory"};
    // Busy after the busy handler waited its whole limit is another writer
    // holding the file far too long: said as it is. Busy at once, without a
    // wait (another connection recovering the WAL index, a snapshot gone
    // stale), is a moment's conflict, and the transaction is run again.
    const int code = sqlite3_extended_errcode(db);
    const bool busy_at_once = code == SQLITE_BUSY_RECOVERY || code == SQLITE_BUSY_SNAPSHOT;
    return Error{sqlite3_errmsg(db), busy_at_once ? "busy" : ""};
}

void Bind(sqlite3_stmt *stmt, int index, const Value &v)
{
    if (v.IsNull()) {
        sqlite3_bind_null(stmt, index);
    } else if (v.type() == Value::Type::Int) {
        sqlite3_bind_int64(stmt, index, v.Int());
    } else {
        const std::string text = v.Text();
        sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
}

Row RowOf(sqlite3_stmt *stmt)
{
    const int columns = sqlite3_column_count(stmt);
    std::vector<std::optional<std::string>> cells;
    cells.reserve(static_cast<size_t>(columns));
    for (int c = 0; c < columns; ++c) {
        const unsigned char *text = sqlite3_column_text(stmt, c);
        if (text == nullptr)
            cells.emplace_back();
        else
            cells.emplace_back(
                std::string(reinterpret_cast<const char *>(text), static_cast<size_t>(sqlite3_column_bytes(stmt, c))));
    }
    return Row(std::move(cells));
}

}  // namespace

std::string ImmutableUri(const std::string &path)
{
    // Every byte but the plainest is percent-encoded, so that nothing in a
    // file name ('?', '#', '%') can become a URI parameter of its own; an
    // absolute path follows an empty authority.
    static const char kHex[] = "0123456789ABCDEF";
    std::string uri = path.empty() || path[0] != '/' ? "file:" : "file://";
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 0xf];
        }
    }
    return uri + "?immutable=1";
}

Result<std::unique_ptr<SqliteExecutor>> SqliteExecutor::Open(const std::string &path, Access access)
{
    sqlite3 *raw = nullptr;
    // The file is made beforehand with its own permissions, never here.
    int flags = (access == Access::ReadWrite ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) | SQLITE_OPEN_NOFOLLOW;
    std::string name = path;
    if (access == Access::Immutable) {
        flags |= SQLITE_OPEN_URI;
        name = ImmutableUri(path);
    }
    int rc = sqlite3_open_v2(name.c_str(), &raw, flags, nullptr);
    DbHandle db(raw);
    if (rc != SQLITE_OK) return ErrorOf(raw);
    sqlite3_extended_result_codes(raw, 1);
    return std::unique_ptr<SqliteExecutor>(new SqliteExecutor(std::move(db)));
}

Result<std::unique_ptr<SqliteExecutor>> SqliteExecutor::OpenForReading(const std::string &path, bool &immutable)
{
    immutable = false;
    Result<std::unique_ptr<SqliteExecutor>> db = Open(path, Access::ReadOnly);
    if (!db) return db;
    // The first read of a WAL file opens or makes its -shm index; without
    // write access to the directory, and no writer holding the index open,
    // it can be neither, and SQLite says the database is read-only.
    const int rc = sqlite3_exec(db.value()->db_.get(), "PRAGMA schema_version", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) return db;
    const int primary = rc & 0xff;
    if (primary != SQLITE_READONLY && primary != SQLITE_CANTOPEN) return db.value()->LastError();
    db = Open(path, Access::Immutable);
    if (!db) return db;
    if (sqlite3_exec(db.value()->db_.get(), "PRAGMA schema_version", nullptr, nullptr, nullptr) != SQLITE_OK)
        return db.value()->LastError();
    immutable = true;
    return db;
}

SqliteExecutor::SqliteExecutor(DbHandle db) : db_(std::move(db))
{
    sqlite3_busy_handler(db_.get(), WaitForLock, this);
    // Each statement of the counting rule run for a record takes a statement
    // journal; kept in memory it costs microseconds, in a temporary file
    // (the default) half a millisecond a record, which a copy of a whole
    // ledger feels.
    sqlite3_exec(db_.get(), "PRAGMA temp_store = MEMORY", nullptr, nullptr, nullptr);
}

int SqliteExecutor::WaitForLock(void *self, int tries)
{
    auto *me = static_cast<SqliteExecutor *>(self);
    const auto now = std::chrono::steady_clock::now();
    if (tries == 0) me->lock_wait_began_ = now;
    if (now - me->lock_wait_began_ >= std::chrono::milliseconds(kBusyTimeoutMs)) return 0;
    if (WaitFor(-1, 0, kLockPollMs) == WaitEnd::Stopped) {
        me->stopped_ = true;
        return 0;
    }
    return 1;
}

const Dialect &SqliteExecutor::dialect() const { return kDialect; }

Result<Rows> SqliteExecutor::RunNative(const std::string &sql, const std::vector<Value> &params)
{
    Rows rows;
    Status done = EachNative(sql, params, [&rows](const Row &row) -> Status {
        rows.push_back(row);
        return Ok();
    });
    if (!done) return done.error();
    return rows;
}

Status SqliteExecutor::EachNative(const std::string &sql, const std::vector<Value> &params, const RowVisitor &visit)
{
    sqlite3_stmt *raw = nullptr;
    if (sqlite3_prepare_v2(db_.get(), sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) {
        sqlite3_finalize(raw);
        return LastError();
    }
    std::unique_ptr<sqlite3_stmt, StmtFinalizer> stmt(raw);
    for (size_t i = 0; i < params.size(); ++i) Bind(raw, static_cast<int>(i + 1), params[i]);
    for (;;) {
        const int rc = sqlite3_step(raw);
        if (rc == SQLITE_DONE) return Ok();
        if (rc != SQLITE_ROW) return LastError();
        if (Status kept = visit(RowOf(raw)); !kept) return kept;
    }
}

Status SqliteExecutor::UseWal()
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
        if (WaitFor(-1, 0, kLockPollMs) == WaitEnd::Stopped) return StoppedError();
    }
}

Status SqliteExecutor::Commit()
{
    if (sqlite3_exec(db_.get(), "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) return LastError();
    return Ok();
}

void SqliteExecutor::Rollback()
{
    // A failed COMMIT leaves the transaction open; a failed statement may not.
    if (sqlite3_get_autocommit(db_.get()) == 0) sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
}

Error SqliteExecutor::LastError()
{
    if (stopped_) {
        stopped_ = false;
        return StoppedError();
    }
    return ErrorOf(db_.get());
}

}  // namespace ledger::sqlite
