// macstamp-ledger serve: the supervisor's read-only web view of a ledger.
#pragma once
#include <ostream>
#include <string>

#include "ledger/result.h"
#include "ledger_tool/args.h"

namespace ledger_tool {

// Serves until SIGTERM or SIGINT; the exit status, or a usage error.
ledger::Result<int> Serve(const std::string &location, const Args &args, std::ostream &out);

}  // namespace ledger_tool
