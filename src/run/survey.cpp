/*
 * Prints what each adapter's EEPROM holds and judges whether one of them suits its driver. Both
 * runs build their line from the same helpers: place and IDs, then EEPROM facts, then the bound
 * driver. The helpers work on the globals of the current adapter, so listing makes an entry
 * current, claims it and sizes its EEPROM before reading, while checking relies on its caller
 * having done so. The image is read in one go into a caller's buffer, and the addresses and
 * checksum are worked out from that copy.
 */
#include "run/survey.h"

#include <cstdio>

#include "adapter/adapter.h"
#include "adapter/family.h"
#include "adapter/pci.h"
#include "adapter/places.h"
#include "hw/config_address.h"
#include "hw/hw.h"
#include "hw/port.h"
#include "image/image.h"
#include "run/access.h"
#include "run/console.h"
#include "run/mac_entry.h"
#include "run/run.h"
#include "run/signals.h"
#include "seeprom/seeprom.h"

namespace {

// The address in image words 0 to 2 as twelve digits, first octet first.
void MacDigits(const uint16_t *words, char *digits)
{
    // The low byte of a word is the earlier octet: 0x1B00 gives "001B". Each pass overwrites the
    // terminator of the one before, so digits needs 13 bytes.
    for (int i = 0; i < 3; ++i) std::snprintf(digits + 4 * i, 5, "%02X%02X", words[i] & 0xFF, words[i] >> 8);
}

// Where entry index sits and what it is: bus:dev.fn, the IDs as the bus
// reports them (before any -f), the family.
void PrintPlace(int index)
{
    const AdapterPlace &p = AdapterPlaces[index];
    const uint32_t ids = ConfigRead(ConfigAddress(p.bus, p.device, p.function));
    // The low half of the ID register is the vendor, the high half the device.
    std::printf("%02x:%02x.%x  %04X:%04X  %s", p.bus, p.device, p.function, ids & 0xFFFF, ids >> 16,
                FamilyOf(Adapter[index][2], Adapter[index][1]).name);
}

// The facts of the current adapter's EEPROM, read into words; false when it
// could not be read (an SPI EEPROM, or no grant).
bool PrintEepromFacts(uint16_t *words)
{
    std::printf("  %s 0x%04X", IsEecdType(NIC_Type) ? "EECD" : "byte register", EEPORT);
    // This flag and ROMSize below come from GetEEPROMSize, so a stale call would describe the
    // previous adapter.
    if (EEPROM_Spi) {
        std::printf("  SPI EEPROM, not read");
        return false;
    }
    std::printf("  %u-word Microwire", ROMSize);
    if (!ReadWholeEeprom(words)) {
        std::printf("  not read");
        return false;
    }
    char stored[kMacTextCap];
    char ports[kMaxPorts][kMacTextCap];
    MacDigits(words, stored);
    const uint8_t count = BoardPortAddresses(stored, ports);
    std::printf("  ");
    for (uint8_t i = 0; i < count; ++i) {
        char shown[kMacShownCap];
        ShowMac(ports[i], shown);
        std::printf("%s%s", i > 0 ? "," : "", shown);
    }
    std::printf("  checksum %s", words[ChecksumWord()] == CheckSum(words) ? "valid" : "wrong");
    return true;
}

void PrintDriver()
{
    char driver[64];
    char function[32];
    if (port::bound_driver(driver, sizeof driver, function, sizeof function))
        std::printf("  driver %s", driver);
    else
        std::printf("  no driver");
}

// An entry the scan made: a usable one, or one whose BAR gives no port.
bool EntryFilled(int index) { return Adapter[index][0] != 0 || AdapterUnusable(index); }

}  // namespace

uint8_t ReadWholeEeprom(uint16_t *pDataBuff)
{
    HoldJobStop();
    uint8_t read = 1;
    // Only the EECD path can fail, for want of a grant; the byte register has no handshake, so
    // read stays 1.
    if (IsEecdType(NIC_Type))
        read = InImagedw(pDataBuff);
    else
        InImageb(pDataBuff);
    ReleaseJobStop();
    return read;
}

int ListAdapters()
{
    int listed = 0;
    for (int index = 0; index < kMaxAdapters && StopSignal == 0; ++index) {
        if (!EntryFilled(index)) continue;
        ++listed;
        // Such an entry is shown but never made current, as it has no port to reach the EEPROM
        // through.
        if (AdapterUnusable(index)) {
            const AdapterPlace &p = AdapterPlaces[index];
            std::printf("unusable (BAR 0x%02X = 0x%08X, no I/O port)  ", p.bar_offset, static_cast<unsigned>(p.bar));
            PrintPlace(index);
            std::printf("\n");
            continue;
        }
        std::printf("adapter %d  ", index);
        PrintPlace(index);
        LanNum = static_cast<int16_t>(index);
        MakeEntryCurrent(index);
        if (!ClaimAdapter()) {
            std::printf("  no access\n");
            continue;
        }
        // The size is found afresh for each adapter. The hold ends before PrintEepromFacts, whose
        // read takes its own, so the two never nest.
        HoldJobStop();
        GetEEPROMSize();
        ReleaseJobStop();
        uint16_t words[kImageWords] = {};
        PrintEepromFacts(words);
        PrintDriver();
        std::printf("\n");
    }
    if (listed == 0) std::printf("No adapter is found.\n");
    return kExitOk;
}

int CheckAdapter()
{
    uint16_t words[kImageWords] = {};
    std::printf("adapter %d  ", LanNum);
    PrintPlace(LanNum);
    const bool read = PrintEepromFacts(words);
    PrintDriver();
    std::printf("\n");
    // Without a read the buffer is still all zeros, so no checksum or address is judged from it.
    if (!read) {
        std::printf("not valid for its driver: the part could not be read\n");
        return kExitFailed;
    }
    const uint16_t at = ChecksumWord();
    const uint16_t computed = CheckSum(words);
    std::printf("checksum word 0x%02X: stored 0x%04X, computed 0x%04X\n", at, words[at], computed);
    char stored[kMacTextCap];
    MacDigits(words, stored);
    if (!ShowLedgerHolders(stored)) return kExitFailed;
    // The driver refuses a bad checksum, and an address no port can carry.
    const char *why = NoPortAddress(stored);
    // With both faults only the checksum is named, but the status needs both to be right.
    if (words[at] != computed)
        std::printf("not valid for its driver: the checksum is wrong\n");
    else if (why != nullptr)
        std::printf("not valid for its driver: the address %s\n", why);
    else
        std::printf("valid for its driver\n");
    return words[at] == computed && why == nullptr ? kExitOk : kExitFailed;
}
