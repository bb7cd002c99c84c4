#include <cstdio>

#include "adapter/adapter.h"
#include "run/keyin.h"
#include "run/run.h"
#include "run/signals.h"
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
        // Each read gives the lines back before it returns, so between two
        // words the part and the controller are as the dump found them.
        if (StopSignal != 0) {
            if (address % kWordsPerLine != 0) std::printf("\n");
            ReportStop("interrupted during the dump");
            return 0;
        }
        uint16_t word;
        HoldJobStop();
        uint8_t read = 1;
        if (IsEecdType(NIC_Type))
            read = InDatadw(static_cast<uint8_t>(address), &word);
        else
            word = InDatab(static_cast<uint8_t>(address));
        ReleaseJobStop();
        // The controller did not hand over the lines; the read has said so.
        if (!read) {
            if (address % kWordsPerLine != 0) std::printf("\n");
            return 0;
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
