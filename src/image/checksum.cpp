#include "image/image.h"

uint16_t CheckSum(const uint16_t *DataBuff)
{
    uint16_t sum = 0;
    for (int i = 0; i < kChecksumWord; ++i) sum = static_cast<uint16_t>(sum + DataBuff[i]);
    return static_cast<uint16_t>(kChecksumSum - sum);
}
