#include <cstdio>

#include "adapter/adapter.h"
#include "run/keyin.h"
#include "run/run.h"
#include "seeprom/seeprom.h"

namespace {
constexpr int kWordsPerLine = 8;
constexpr uint16_t kPauseSize = 256;
constexpr uint16_t kPauseAfter = 127;
}  // namespace

uint8_t DumpScreen()
{
    std::printf("The content after programming is:\n");
    for (uint16_t address = 0; address < ROMSize; ++address) {
        uint16_t word;
        if (IsEecdType(NIC_Type)) {
            // The controller did not hand over the lines; the read has said so.
            if (!InDatadw(static_cast<uint8_t>(address), &word)) {
                if (address % kWordsPerLine != 0) std::printf("\n");
                return 0;
            }
        } else {
            word = InDatab(static_cast<uint8_t>(address));
        }
        std::printf("%04X ", word);
        if (address % kWordsPerLine == kWordsPerLine - 1) std::printf("\n");
        if (ROMSize == kPauseSize && address == kPauseAfter) {
            std::printf("Press any key to continue...\n");
            std::fflush(stdout);
            WaitKey();
        }
    }
    return 1;
}
