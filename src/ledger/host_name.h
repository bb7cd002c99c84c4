// The machine's host name: the station named in a record when none is given.
#pragma once
#include <string>

namespace ledger {
// "unknown" where the system has none.
std::string HostName();
}  // namespace ledger
