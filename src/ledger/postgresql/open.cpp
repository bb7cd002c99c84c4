#include <memory>

#include "ledger/backends.h"
#include "ledger/postgresql/pg_connection.h"
#include "ledger/postgresql/pg_executor.h"
#include "ledger/schema.h"
#include "ledger/sql_ledger.h"

namespace ledger {

namespace {

// A user who may read but not add records would fail only at the first
// reservation, after the operator scanned the label.
Status CheckMayWrite(Executor &db)
{
    // Closing a record writes only some of its columns: a station may be
    // granted just those.
    Result<Rows> rights =
        db.Run("SELECT CASE WHEN has_table_privilege('records', 'INSERT')"
               " AND has_any_column_privilege('records', 'UPDATE')"
               " AND has_table_privilege('releases', 'INSERT') AND has_table_privilege('record_macs', 'INSERT')"
               " THEN 1 ELSE 0 END, current_user");
    if (!rights) return rights.error();
    if (rights->front().Int(0) != 1) return Error{"user " + rights->front().Text(1) + " may not add and close records"};
    return Ok();
}

}  // namespace

Result<std::unique_ptr<Ledger>> OpenPostgresLedger(const std::string &uri, OpenMode mode)
{
    Result<std::unique_ptr<pg::PgConnection>> conn = pg::PgConnection::Open(uri);
    if (!conn) return conn.error();
    auto db = std::make_unique<pg::PgExecutor>(std::move(conn.value()));
    // The server holds the database itself; Create and Existing differ only
    // in whether a database without the ledger's tables gets them: only
    // macstamp-ledger init gives them.
    Status ready = Ok();
    switch (mode) {
    case OpenMode::ReadOnly:
        // Reading only: the session itself refuses any write.
        if (Result<Rows> ro = db->Run("SET default_transaction_read_only = on"); !ro) return ro.error();
        ready = CheckSchema(*db);
        break;
    case OpenMode::Existing: ready = CheckPresent(*db); break;
    case OpenMode::Create: break;
    }
    if (ready && mode != OpenMode::ReadOnly) ready = Migrate(*db);
    if (ready && mode != OpenMode::ReadOnly) ready = CheckMayWrite(*db);
    if (!ready) return ready.error();
    return std::unique_ptr<Ledger>(std::make_unique<SqlLedger>(std::move(db)));
}

}  // namespace ledger
