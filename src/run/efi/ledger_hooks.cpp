// The UEFI build has no ledger: it needs a file system and a database that
// only the bench image has. The ledger options are refused before anything
// is touched; every other hook does nothing, as a run without --ledger does.
#include "run/ledger_hooks.h"

#include "run/console.h"
#include "run/survey.h"
#include "settings/settings.h"

uint8_t LedgerOptionsUsable()
{
    const char *option = xLedger ? "--ledger" : (sStation[0] != '\0' ? "--station" : nullptr);
    if (option == nullptr) return 1;
    Complain("%s: not available in the UEFI build: boot the bench image for a ledger", option);
    return 0;
}

uint8_t LedgerOpen(const char *) { return 1; }

uint8_t LedgerBackup() { return 1; }

LedgerReserve LedgerReserveMac(const char *) { return LedgerReserve::Granted; }

uint8_t LedgerWriting(const uint16_t *) { return 1; }

void LedgerOutcome(ledger::Outcome, uint16_t) {}

void LedgerWritten() {}

int LedgerFinish(int status) { return status; }

// --check names the records that hold the board's addresses only with --ledger,
// which is refused above.
uint8_t ShowLedgerHolders(const char *) { return 1; }
