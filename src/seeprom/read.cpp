// READ: opcode 10 and the address, then the part shifts out a dummy zero
// (already taken with the last address bit) and D15..D0, and goes on into the
// following words for as long as the clock runs.
#include "seeprom/lines.h"

uint16_t InDatab(uint8_t Address)
{
    uint16_t data;
    seeprom::ReadRun<uint8_t>(Address, 1, &data, 0);
    return data;
}

uint8_t InDatadw(uint8_t Address, uint16_t *pData)
{
    uint32_t image;
    if (!AcquireEECD(&image)) return 0;
    seeprom::ReadRun(Address, 1, pData, image);
    ReleaseEECD();
    return 1;
}

void InImageb(uint16_t *pDataBuff) { seeprom::ReadRun<uint8_t>(0, ROMSize, pDataBuff, 0); }

uint8_t InImagedw(uint16_t *pDataBuff)
{
    uint32_t image;
    if (!AcquireEECD(&image)) return 0;
    seeprom::ReadRun(0, ROMSize, pDataBuff, image);
    ReleaseEECD();
    return 1;
}
