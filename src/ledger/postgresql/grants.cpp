#include <memory>

#include "ledger/backends.h"
#include "ledger/postgresql/pg_connection.h"
#include "ledger/postgresql/pg_executor.h"
#include "ledger/schema.h"

namespace ledger {

Status ApplyPostgresGrants(const std::string &uri, const std::vector<std::string> &statements)
{
    Result<std::unique_ptr<pg::PgConnection>> conn = pg::PgConnection::Open(uri);
    if (!conn) return conn.error();
    pg::PgExecutor db(std::move(conn.value()));
    if (Status present = CheckPresent(db); !present) return present;
    return db.Transaction([&]() -> Status {
        for (const std::string &sql : statements)
            if (Result<Rows> done = db.Run(sql); !done) return done.error();
        return Ok();
    });
}

}  // namespace ledger
