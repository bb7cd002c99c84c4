#include <cstdio>

#include "adapter/adapter.h"
#include "image/image.h"
#include "run/console.h"
#include "run/mac_entry.h"
#include "run/run.h"
#include "run/settings.h"
#include "seeprom/seeprom.h"

uint8_t Update(const char *FileName)
{
    uint16_t DataBuff[kImageWords] = {};
    char newMAC[kMacCap];
    uint16_t MacAddress[kMacWords];

    std::printf("NIC SEEPROM programming %s,\n", sVersion);
    std::printf(" (C) 2026 the macstamp authors\n");
    std::printf("\n");

    if (!EnterMac(newMAC)) return 0;
    std::printf("\n");
    PackMac(newMAC, MacAddress);

    // The file is read only now, so the operator always gets to enter the
    // address first, whatever is wrong with the file.
    long numbers = 0;
    if (!ReadImage(FileName, DataBuff, &numbers)) {
        std::printf("EEP file %s reading error...\n", FileName);
        return 0;
    }
    // A template for a larger part still fits, but the operator may have
    // picked the wrong one.
    if (numbers > ROMSize)
        Complain("EEP file %s holds %ld numbers, the EEPROM %u words: the first %u are programmed", FileName,
                 numbers, static_cast<unsigned>(ROMSize), static_cast<unsigned>(ROMSize));
    for (int i = 0; i < kMacWords; ++i) DataBuff[i] = MacAddress[i];
    DataBuff[kChecksumWord] = CheckSum(DataBuff);

    const uint8_t written = IsEecdType(NIC_Type) ? WriteDatadw(DataBuff) : WriteDatab(DataBuff);
    if (!written) std::printf(" Write fail!");
    return written;
}
