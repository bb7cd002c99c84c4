// macstamp-ledger copy: every record of one ledger into another, such as a
// station's file into the line's shared server.
#pragma once
#include <string>

#include "ledger/ledger.h"

namespace ledger {

// How rows copied from a location are marked: the location without any
// password, a file as its absolute path.
std::string SourceName(const std::string &location);

// Every record and release of from into to, in one transaction of to; rows
// copied from the same source before are left out and counted.
Result<CopyCount> CopyLedger(Ledger &from, Ledger &to, const std::string &source);

}  // namespace ledger
