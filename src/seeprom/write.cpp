// Image write: one EWEN, then WRITE and the completion wait per word, EWDS,
// and a sequential read of the whole part to compare with what was sent.
#include <cstdio>

#include "seeprom/lines.h"

namespace {

// A 93C46/93C66 ends its write cycle within 10 ms by its datasheet; 750
// polls of at least 20 us each give it 15 ms.
constexpr int kSettlePolls = 750;

// One image carries over from word to word: each WRITE starts from the lines
// as the previous wait left them. A stop request is honoured only between
// words: a word cut off in the middle of its clocking, or with its cycle
// still running, would be left undefined in the part.
template <class Image>
void WriteWords(const uint16_t *pDataBuff, Image image)
{
    for (uint16_t i = 0; i < ROMSize; ++i) {
        if (StopSignal != 0) {
            WriteOutcome = kWriteStopped;
            return;
        }
        seeprom::OutOPCode(seeprom::kOpWrite, &image);
        seeprom::OutAddress(static_cast<uint8_t>(i), &image);
        seeprom::OutData(pDataBuff[i], &image);
        if (!seeprom::WaitUntilOK(&image)) {
            WriteOutcome = kWriteTimedOut;
            return;
        }
        WordsWritten = static_cast<uint16_t>(i + 1);
    }
}

// After EWDS, with the lines still held: a word that did not take shows here.
template <class Image>
void ReadBack(const uint16_t *pDataBuff, Image image)
{
    uint16_t readBuff[256];
    seeprom::ReadRun(0, ROMSize, readBuff, image);
    if (!VerifyImage(pDataBuff, readBuff)) WriteOutcome = kVerifyFailed;
}

// After " Timeout2!" the part may still be in its write cycle, and a part in
// its cycle ignores EWDS: sent now, it would leave the part write-enabled.
// With CS still high from the wait, DO goes high when the cycle ends.
// false when it never did.
template <class Image>
bool SettleAfterTimeout()
{
    if (WriteOutcome != kWriteTimedOut || !seeprom::BusyAtTimeout) return true;
    for (int waitcount = 0; waitcount < kSettlePolls; ++waitcount) {
        const bool ready = (seeprom::ReadCtrl<Image>() & EE_DO) != 0;
        Delay(10);
        if (ready) return true;
    }
    return false;
}

template <class Image>
void WriteAndVerify(const uint16_t *pDataBuff, Image image)
{
    ClearBus();
    WEnable();
    WriteWords(pDataBuff, image);
    const bool settled = SettleAfterTimeout<Image>();
    WDisable();
    ClearBus();
    if (!settled) {
        std::fflush(stdout);
        std::fprintf(stderr,
                     "macstamp: the EEPROM may still be write-enabled: switch the board off before removing it\n");
    }
    if (WriteOutcome == kWriteDone) ReadBack(pDataBuff, image);
}

void StartWrite()
{
    WriteOutcome = kWriteDone;
    WordsWritten = 0;
}

}  // namespace

uint8_t WriteDatab(const uint16_t *pDataBuff)
{
    StartWrite();
    WriteAndVerify<uint8_t>(pDataBuff, 0);
    return WriteOutcome == kWriteDone;
}

uint8_t WriteDatadw(const uint16_t *pDataBuff)
{
    StartWrite();
    uint32_t image;
    // The lines stay with software from before EWEN until after EWDS and the
    // read-back: the controller must not clock the part while it is
    // write-enabled.
    if (!AcquireEECD(&image)) {
        WriteOutcome = kWriteNoGrant;
        return 0;
    }
    WriteAndVerify(pDataBuff, image);
    ReleaseEECD();
    return WriteOutcome == kWriteDone;
}
