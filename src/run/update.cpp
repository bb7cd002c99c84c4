#include <cstdio>
#include <cstring>

#include "adapter/adapter.h"
#include "adapter/family.h"
#include "image/image.h"
#include "run/console.h"
#include "run/ledger_hooks.h"
#include "run/mac_entry.h"
#include "run/run.h"
#include "run/signals.h"
#include "seeprom/seeprom.h"
#include "settings/settings.h"
#include "text/escape.h"

namespace {

const char kNothingWritten[] = "interrupted before any word was written";

// Where a stop during the write left the part; the write itself has already
// made it write-disabled and given the lines back.
void ReportWriteStop()
{
    if (WordsWritten == 0)
        ReportStop(kNothingWritten);
    else if (WordsWritten < ROMSize)
        ReportStop("interrupted after word %u of %u was written; the EEPROM holds a partial image: program it again",
                   WordsWritten, ROMSize);
    else
        ReportStop("interrupted after the whole image was written");
}

// A dual-port board answers on its second port to an address derived from
// the one programmed; without a ledger to guard it, the operator is the one
// to check that the second label carries it.
void ShowSecondPort(const char *newMAC)
{
    static_assert(kMacTextCap == kMacCap, "an address text is the same size everywhere");
    char PortMAC[kMaxPorts][kMacTextCap];
    if (xLedger || BoardPortAddresses(newMAC, PortMAC) < 2) return;
    char shown[kMacShownCap];
    ShowMac(PortMAC[1], shown);
    Complain("port B of this board answers to %s; check its label", shown);
}

}  // namespace

uint8_t Update(const char *FileName)
{
    if (StopSignal != 0) {
        ReportStop(kNothingWritten);
        return 0;
    }
    uint16_t DataBuff[kImageWords] = {};
    char newMAC[kMacCap];
    uint16_t MacAddress[kMacWords];

    // With a ledger, the part as it was is read before anything can change it.
    if (!LedgerBackup()) return 0;

    std::printf("NIC SEEPROM programming %s,\n", sVersion);
    std::printf(" (C) 2026 the macstamp authors\n");
    std::printf("\n");

    if (!EnterMac(newMAC)) {
        if (StopSignal != 0) ReportStop(kNothingWritten);
        LedgerOutcome(StopSignal != 0 ? ledger::Outcome::Interrupted : ledger::Outcome::EntryEnded, 0);
        return 0;
    }
    std::printf("\n");
    char enteredMAC[kMacCap];
    std::memcpy(enteredMAC, newMAC, kMacCap);
    PackMac(newMAC, MacAddress);

    // The file is read only now, so the operator always gets to enter the
    // address first, whatever is wrong with the file.
    long numbers = 0;
    if (!ReadImage(FileName, DataBuff, &numbers)) {
        char shown[4 * kEepfileCap];
        text::EscapeInto(FileName, std::strlen(FileName), shown, sizeof shown);
        std::printf("EEP file %s reading error...\n", shown);
        LedgerOutcome(ledger::Outcome::FileError, 0);
        return 0;
    }
    // A template for a larger part still fits, but the operator may have
    // picked the wrong one.
    if (numbers > ROMSize)
        Complain("EEP file %s holds %ld numbers, the EEPROM %u words: the first %u are programmed", FileName, numbers,
                 static_cast<unsigned>(ROMSize), static_cast<unsigned>(ROMSize));
    if (StopSignal != 0) {
        ReportStop(kNothingWritten);
        LedgerOutcome(ledger::Outcome::Interrupted, 0);
        return 0;
    }
    for (int i = 0; i < kMacWords; ++i) DataBuff[i] = MacAddress[i];
    DataBuff[ChecksumWord()] = CheckSum(DataBuff);

    if (!LedgerWriting(DataBuff)) return 0;
    HoldJobStop();
    const uint8_t written = IsEecdType(NIC_Type) ? WriteDatadw(DataBuff) : WriteDatab(DataBuff);
    ReleaseJobStop();
    LedgerWritten();
    // A read-back that differs and a stop have said so on stderr; the
    // console keeps " Write fail!" for a word that did not complete.
    if (WriteOutcome == kWriteTimedOut || WriteOutcome == kWriteNoGrant) std::printf(" Write fail!");
    if (StopSignal != 0) ReportWriteStop();
    if (written && StopSignal == 0) ShowSecondPort(enteredMAC);
    return written;
}
