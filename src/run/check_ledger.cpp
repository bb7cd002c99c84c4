// --check --ledger: which record holds each address the board presents.
#include <cstdio>
#include <memory>
#include <string>

#include "adapter/family.h"
#include "ledger/ledger.h"
#include "ledger/text.h"
#include "run/console.h"
#include "run/survey.h"
#include "settings/settings.h"
#include "text/printable.h"

namespace {

// Sets ok to false when the lookup fails and otherwise leaves it alone, so the caller must start
// it as true.
void ShowHolder(ledger::Ledger &db, const std::string &mac, char port, bool &ok)
{
    ledger::ListFilter filter;
    filter.mac = mac;
    auto records = db.List(filter);
    if (!records) {
        Complain("ledger %s: %s", ledger::Redacted(sLedger).c_str(), records.error().message.c_str());
        ok = false;
        return;
    }
    // The newest record that put the address on a board, or holds it reserved.
    const ledger::Record *holder = nullptr;
    // The last match wins, which makes it the newest only because the list is walked oldest first.
    // With record 3 landed, 5 closed without landing and 7 still open, 7 is the holder; had 7
    // closed without landing, it would be 3.
    for (const ledger::Record &r : *records)
        if (r.Landed() || !r.closing) holder = &r;
    // Starts a line that one of the two branches below finishes.
    std::printf("port %c %s: ", port, mac.c_str());
    if (holder == nullptr) {
        std::printf("in no record\n");
        return;
    }
    std::printf("record %lld, %s at %s on %s (adapter %s)\n", static_cast<long long>(holder->id),
                holder->closing ? std::string(ledger::OutcomeName(holder->closing->outcome)).c_str() : "reserved",
                text::Printable(holder->facts.station).c_str(), holder->facts.started_at.c_str(),
                holder->facts.pci_location.c_str());
}

}  // namespace

uint8_t ShowLedgerHolders(const char *newMAC)
{
    // Without --ledger there is nothing to look up, which counts as success.
    if (!xLedger) return 1;
    auto opened = ledger::OpenLedger(sLedger, ledger::OpenMode::ReadOnly);
    if (!opened) {
        Complain("ledger %s: %s", ledger::Redacted(sLedger).c_str(), opened.error().message.c_str());
        return 0;
    }
    // A notice is passed on but does not fail the check.
    if (const std::string notice = (*opened)->Notice(); !notice.empty())
        Complain("ledger %s: %s", ledger::Redacted(sLedger).c_str(), notice.c_str());
    char ports[kMaxPorts][kMacTextCap];
    const uint8_t count = BoardPortAddresses(newMAC, ports);
    bool ok = true;
    // Index 0 prints as port A, 1 as port B. The first failed lookup ends the loop, so one ledger
    // error is not repeated for each port.
    for (uint8_t i = 0; i < count && ok; ++i)
        ShowHolder(**opened, ledger::NormalMac(ports[i]).value_or(ports[i]), static_cast<char>('A' + i), ok);
    return ok ? 1 : 0;
}
