// Image write: one EWEN, then WRITE and the completion wait per word, EWDS.
#include "seeprom/lines.h"

namespace {

// One image carries over from word to word: each WRITE starts from the lines
// as the previous wait left them.
template <class Image>
uint8_t WriteWords(const uint16_t *pDataBuff, Image image)
{
    for (uint16_t i = 0; i < ROMSize; ++i) {
        seeprom::OutOPCode(seeprom::kOpWrite, &image);
        seeprom::OutAddress(static_cast<uint8_t>(i), &image);
        seeprom::OutData(pDataBuff[i], &image);
        if (!seeprom::WaitUntilOK(&image))
            return 0;
    }
    return 1;
}

}  // namespace

uint8_t WriteDatab(const uint16_t *pDataBuff)
{
    ClearBus();
    WEnable();
    uint8_t bResult = WriteWords<uint8_t>(pDataBuff, 0);
    WDisable();
    ClearBus();
    return bResult;
}

uint8_t WriteDatadw(const uint16_t *pDataBuff)
{
    uint32_t image;
    // The lines stay with software from before EWEN until after EWDS: the
    // controller must not clock the part while it is write-enabled.
    if (!AcquireEECD(&image))
        return 0;
    ClearBus();
    WEnable();
    uint8_t bResult = WriteWords(pDataBuff, image);
    WDisable();
    ClearBus();
    ReleaseEECD();
    return bResult;
}
