// How macstamp-ledger opens the ledger it is given and speaks of it on
// standard error, the same for every command.
#pragma once
#include <memory>
#include <string>

#include "ledger/ledger.h"

namespace ledger_tool {

// One line on standard error, "macstamp-ledger: " first. The message may carry
// a station, path or reason from the ledger, or the operator's own typing:
// escaped, it can neither drive the terminal nor forge a line.
void Say(const std::string &message);

// A ledger named on the command line, opened, or the message why not. What
// the opening had to give up (a reader's view of the file as it lies on disk)
// is said on standard error.
ledger::Result<std::unique_ptr<ledger::Ledger>> OpenNamed(const std::string &location, ledger::OpenMode mode);

}  // namespace ledger_tool
