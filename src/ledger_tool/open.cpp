/*
 * Opens a ledger by location and turns a failed opening into one message ready to show; a notice
 * that comes with a successful opening goes to standard error.
 */
#include "ledger_tool/open.h"

#include <iostream>

#include "text/printable.h"

namespace ledger_tool {

void Say(const std::string &message) { std::cerr << "macstamp-ledger: " << text::Printable(message) << "\n"; }

ledger::Result<std::unique_ptr<ledger::Ledger>> OpenNamed(const std::string &location, ledger::OpenMode mode)
{
    auto opened = ledger::OpenLedger(location, mode);
    // Tested before the general failure, whose message would put a reason after the location.
    if (!opened && opened.error().state == ledger::kNoLedger) return ledger::Error{ledger::NoLedgerMessage(location)};
    if (!opened) return ledger::Error{"ledger " + ledger::Redacted(location) + ": " + opened.error().message};
    if (const std::string notice = (*opened)->Notice(); !notice.empty())
        Say("ledger " + ledger::Redacted(location) + ": " + notice);
    return opened;
}

}  // namespace ledger_tool
