// The ledger's SQLite adapter: one file, shared by the runs of one station
// (or of several on a shared disk) through WAL and the busy timeout. Values
// only ever reach a statement as bound parameters.
#pragma once
#include <sqlite3.h>

#include <chrono>
#include <memory>
#include <string>

#include "ledger/executor.h"

namespace ledger::sqlite {

struct DbCloser {
    void operator()(sqlite3 *db) const { sqlite3_close_v2(db); }
};
using DbHandle = std::unique_ptr<sqlite3, DbCloser>;

// An SQLite URI that opens path, whatever its bytes, as a file no one
// changes: no lock taken, no -shm index needed.
std::string ImmutableUri(const std::string &path);

class SqliteExecutor final : public Executor {
public:
    enum class Access {
        ReadWrite,
        ReadOnly,
        Immutable,  // read as it lies: what a writer adds meanwhile goes unseen
    };
    static Result<std::unique_ptr<SqliteExecutor>> Open(const std::string &path, Access access);
    // Opens the file only for reading; where its WAL index cannot be made
    // (read-only media, a reader without write access to the directory)
    // reads it as immutable instead, and sets immutable.
    static Result<std::unique_ptr<SqliteExecutor>> OpenForReading(const std::string &path, bool &immutable);

    const Dialect &dialect() const override;
    // Puts the file into WAL mode, so that the tool reads while a run writes.
    Status UseWal();

protected:
    Result<Rows> RunNative(const std::string &sql, const std::vector<Value> &params) override;
    Status EachNative(const std::string &sql, const std::vector<Value> &params, const RowVisitor &visit) override;
    Status Commit() override;
    void Rollback() override;

private:
    explicit SqliteExecutor(DbHandle db);
    // SQLite's wait for another writer's lock, as its busy handler: the
    // same pause in steps, ended by a stop as well as by its limit.
    static int WaitForLock(void *self, int tries);
    Error LastError();

    DbHandle db_;
    std::chrono::steady_clock::time_point lock_wait_began_;
    bool stopped_ = false;  // a stop ended the last lock wait
};

}  // namespace ledger::sqlite
