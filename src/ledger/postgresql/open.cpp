#include <memory>

#include "ledger/ledger.h"
#include "ledger/postgresql/pg_connection.h"
#include "ledger/postgresql/pg_ledger.h"

namespace ledger {

Result<std::unique_ptr<Ledger>> OpenPostgresLedger(const std::string &uri, OpenMode mode)
{
    std::string error;
    std::unique_ptr<pg::PgConnection> conn = pg::PgConnection::Open(uri, error);
    if (!conn) return Error{error};
    auto ledger = std::make_unique<pg::PgLedger>(std::move(conn));
    // The server holds the database itself; Create and Existing differ only
    // in whether a database without the ledger's tables gets them.
    Status ready = Ok();
    switch (mode) {
    case OpenMode::ReadOnly: ready = ledger->CheckSchema(); break;
    case OpenMode::Existing: ready = ledger->CheckPresent(); break;
    case OpenMode::Create: break;
    }
    if (ready && mode != OpenMode::ReadOnly) ready = ledger->Migrate();
    if (!ready) return ready.error();
    return std::unique_ptr<Ledger>(std::move(ledger));
}

}  // namespace ledger
