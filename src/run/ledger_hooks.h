// The programming run's side of the production ledger (--ledger). Without
// --ledger every call here does nothing and touches neither the part nor any
// database, so the run is exactly what it is without a ledger.
#pragma once
#include <cstdint>

#include "ledger/record.h"

// 1 when the ledger options given (--ledger, --station) can be honoured by
// this build of the tool; 0 after one line on stderr saying why not.
uint8_t LedgerOptionsUsable();

// Opens the ledger before the banner. 1 when none was asked for or it is open
// and writable; 0 after "ledger LOCATION: <reason>; nothing written".
uint8_t LedgerOpen(const char *FileName);

// Reads the whole part before anything is written: the backup kept in the
// record, and the address the board holds now. 0 when the controller did not
// hand over the lines (the read has said so): nothing may be written then,
// and the record says write_failed at word 0.
uint8_t LedgerBackup();

enum class LedgerReserve : uint8_t {
    Granted,  // on record; go on and write
    Refused,  // another board holds the address, or it lies outside the
              // ledger's blocks; said on stderr, ask again
    Failed,   // the ledger failed; said on stderr, the run ends
};

// Checks and reserves the twelve digits of newMAC for this board.
LedgerReserve LedgerReserveMac(const char *newMAC);

// The image about to be written, with the MAC words and the checksum, kept
// in the run's record before the first word goes in. 0 after "ledger
// LOCATION: <reason>; nothing written; ...": nothing may be written then.
uint8_t LedgerWriting(const uint16_t *DataBuff);

// How the programming run ended before the write; word is the number of
// words written whole.
void LedgerOutcome(ledger::Outcome outcome, uint16_t word);
// How the image write ended, from WriteOutcome and WordsWritten.
void LedgerWritten();

// Closes the run's record with its exit status and the ledger; returns the
// status to exit with: kExitFailed when the record could not be closed, 128 +
// the signal when a stop came before the record was closed.
//
// Each call here waits on the database only as long as the ledger allows,
// and a stop signal that comes during the call ends its wait: the run then
// ends as interrupted, with what the ledger holds said on stderr.
int LedgerFinish(int status);
