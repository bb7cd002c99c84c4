// Read-back check of an image write: a word that did not take (a worn cell, a
// part that is write-protected by its WP pin) must not pass as programmed.
#include <cstdio>

#include "seeprom/seeprom.h"

uint8_t VerifyImage(const uint16_t *pWritten, const uint16_t *pRead)
{
    unsigned differ = 0, first = 0;
    for (unsigned i = 0; i < ROMSize; ++i) {
        if (pRead[i] == pWritten[i]) continue;
        if (differ++ == 0) first = i;
    }
    if (differ == 0) return 1;
    std::fflush(stdout);
    std::fprintf(stderr,
                 "macstamp: verify failed: %u words differ, first at word 0x%02X: read 0x%04X, written 0x%04X\n",
                 differ, first, pRead[first], pWritten[first]);
    return 0;
}
