// The rights of a PostgreSQL ledger's two kinds of user: a station adds
// records, closes its own open ones and releases addresses; a supervisor
// only reads. Neither may change a closed record or delete a row, which the
// ledger's own rules refuse to anyone anyway.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "ledger/result.h"

namespace ledger {

struct Roles {
    std::string station = "macstamp_station";
    std::string supervisor = "macstamp_supervisor";
};

// The GRANT statements for roles, each role's name quoted as an identifier;
// an error for a name that cannot be one.
Result<std::vector<std::string>> GrantStatements(const Roles &roles);

// Gives roles their rights on the ledger at location, all or none; an error
// for a ledger that is not on a PostgreSQL server.
Status ApplyGrants(std::string_view location, const Roles &roles);

}  // namespace ledger
