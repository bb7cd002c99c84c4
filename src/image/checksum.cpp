#include "adapter/family.h"
#include "image/image.h"
#include "seeprom/seeprom.h"

uint16_t ChecksumWord()
{
    // The 8255x driver sums the whole part and keeps the checksum in its
    // last word: word 255 of a 93C66, word 63 of a 93C46.
    if (CurrentFamily().checksum == ChecksumRule::LastWord) return static_cast<uint16_t>(ROMSize - 1);
    return kChecksumWord;
}

uint16_t CheckSum(const uint16_t *DataBuff)
{
    const uint16_t last = ChecksumWord();
    uint16_t sum = 0;
    for (int i = 0; i < last; ++i) sum = static_cast<uint16_t>(sum + DataBuff[i]);
    return static_cast<uint16_t>(kChecksumSum - sum);
}
