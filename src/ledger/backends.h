// The databases behind OpenLedger, each an adapter of its own. A build
// without the PostgreSQL client links postgres_unavailable.cpp instead of
// postgresql/.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ledger/ledger.h"

namespace ledger {

Result<std::unique_ptr<Ledger>> OpenSqliteLedger(const std::string &path, OpenMode mode);
Result<std::unique_ptr<Ledger>> OpenPostgresLedger(const std::string &uri, OpenMode mode);
// Runs statements on the ledger at uri in one transaction.
Status ApplyPostgresGrants(const std::string &uri, const std::vector<std::string> &statements);

// A connection keyword whose value is secret: the client library's own list.
bool IsSecretKeyword(std::string_view keyword);
// redacted, the location with every secret it could find hidden, checked
// against how the client library itself reads it; a location from which a
// secret would still be read is shown as the library's own options instead.
std::string ConfirmRedacted(std::string_view location, std::string redacted);

}  // namespace ledger
