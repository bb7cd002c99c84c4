// Builds without a PostgreSQL client library still parse the location, say
// plainly that they cannot use it, and never show a password it holds.
#include "ledger/backends.h"

namespace ledger {

Result<std::unique_ptr<Ledger>> OpenPostgresLedger(const std::string &, OpenMode)
{
    return Error{"PostgreSQL is not supported in this build"};
}

Status ApplyPostgresGrants(const std::string &, const std::vector<std::string> &)
{
    return Error{"PostgreSQL is not supported in this build"};
}

// The client library's secret keywords as of PostgreSQL 15.
bool IsSecretKeyword(std::string_view keyword) { return keyword == "password" || keyword == "sslpassword"; }

std::string ConfirmRedacted(std::string_view, std::string redacted) { return redacted; }

}  // namespace ledger
