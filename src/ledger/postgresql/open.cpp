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
    if (mode != OpenMode::Create)
        if (Status present = ledger->CheckPresent(); !present) return present.error();
    if (Status migrated = ledger->Migrate(); !migrated) return migrated.error();
    return std::unique_ptr<Ledger>(std::move(ledger));
}

}  // namespace ledger
