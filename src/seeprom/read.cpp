// READ of one word: opcode 10 and the address, then the part shifts out a
// dummy zero (already taken with the last address bit) and D15..D0.
#include "seeprom/lines.h"

namespace {

template <class Image>
uint16_t ReadWord(uint8_t Address, Image image)
{
    ClearBus();
    seeprom::OutOPCode(seeprom::kOpRead, &image);
    seeprom::OutAddress(Address, &image);
    uint16_t data = seeprom::ShiftInWord(image);
    ClearBus();
    return data;
}

}  // namespace

uint16_t InDatab(uint8_t Address) { return ReadWord<uint8_t>(Address, 0); }

uint8_t InDatadw(uint8_t Address, uint16_t *pData)
{
    uint32_t image;
    if (!AcquireEECD(&image))
        return 0;
    *pData = ReadWord(Address, image);
    ReleaseEECD();
    return 1;
}
