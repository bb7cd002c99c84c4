// Ledger locations as they may appear in messages and records.
#pragma once
#include <string>

namespace ledger {

// The location with any password replaced by "***": a libpq URI
// (postgresql://user:secret@host/db, ?password=) or key=value string.
std::string Redacted(const std::string &location);

}  // namespace ledger
