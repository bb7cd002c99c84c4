// macstamp-ledger copy: every record of one ledger into another, such as a
// station's file into the line's shared server.
#pragma once
#include <string>

#include "ledger/ledger.h"

namespace ledger {

// A location as a copy's report names it: without any password, a file as
// its absolute path.
std::string SourceName(const std::string &location);

// Every record and release of from into to, in one transaction of to, each
// keeping the ledger it was first made in and its id there: rows copied
// before, and rows that came from to in the first place, are left out. An
// address it would put on a second board in to stops the whole copy unless
// accept_clashes; the clashes are in the count either way.
Result<CopyCount> CopyLedger(Ledger &from, Ledger &to, bool accept_clashes);

}  // namespace ledger
