// Builds without a PostgreSQL client library still parse the location, and
// say plainly that they cannot use it.
#include "ledger/ledger.h"

namespace ledger {

Result<std::unique_ptr<Ledger>> OpenPostgresLedger(const std::string &, OpenMode)
{
    return Error{"PostgreSQL is not supported in this build"};
}

}  // namespace ledger
