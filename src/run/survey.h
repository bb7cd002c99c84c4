// The read-only runs for whoever prepares or repairs boards: what the bench
// holds (--list), whether one EEPROM is right for its driver (--check), and the
// EEPROM's contents as an EEP file (--save). Nothing here writes to an EEPROM.
#pragma once
#include <cstdint>

// One line per entry of the adapter table; returns the exit status (0).
int ListAdapters();

// The current adapter's EEPROM against its family's rules, after
// GetEEPROMSize: the facts, the stored and the computed checksum, and one
// verdict line; with --ledger, which record holds each address. 0 when the
// EEPROM is valid for its driver, 1 when not or when it could not be read.
int CheckAdapter();

// The current adapter's EEPROM as an EEP file that -i reads back, eight words a
// line. An existing FileName is refused and left alone. 0 when saved, 1 not.
int SaveImage(const char *FileName);

// 1 and the ROMSize words of the current adapter's EEPROM in pDataBuff, or 0
// when the controller did not hand over the lines (said on stderr).
uint8_t ReadWholeEeprom(uint16_t *pDataBuff);

// With --ledger: one line per address the current board presents, naming the
// record that holds it. 1, or 0 when the ledger could not be read (said).
uint8_t ShowLedgerHolders(const char *newMAC);
