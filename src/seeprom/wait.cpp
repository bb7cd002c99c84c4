// Write-completion wait. The part starts its self-timed programming cycle
// when CS falls after the data bits of a WRITE; with CS raised again it shows
// DO low while busy and high when ready.
#include <cstdio>

#include "seeprom/lines.h"

namespace {

constexpr int kMaxPolls = 2000;

// Polls DO until it reads `level`; 0 after kMaxPolls + 1 reads without it.
template <class Image>
bool PollDo(bool level)
{
    for (int waitcount = 0;;) {
        bool high = (seeprom::ReadCtrl<Image>() & EE_DO) != 0;
        Delay(10);
        if (high == level) return true;
        if (++waitcount > kMaxPolls) return false;
    }
}

template <class Image>
uint8_t WaitUntilReady(Image *xCTRL)
{
    Image w = *xCTRL;
    seeprom::ClearBits(w, EE_CS);
    seeprom::WriteCtrl(w);
    Delay(20);
    seeprom::SetBits(w, EE_CS);
    seeprom::WriteCtrl(w);
    seeprom::BusyAtTimeout = false;
    if (!PollDo<Image>(false)) {
        std::printf(" Timeout1!");
        return 0;
    }
    if (!PollDo<Image>(true)) {
        seeprom::BusyAtTimeout = true;
        std::printf(" Timeout2!");
        return 0;
    }
    seeprom::ClearBits(w, EE_CS);
    seeprom::WriteCtrl(w);
    Delay(20);
    *xCTRL = w;
    return 1;
}

}  // namespace

bool seeprom::BusyAtTimeout = false;

uint8_t WaitUntilOKb(uint8_t *xCTRL) { return WaitUntilReady(xCTRL); }

uint8_t WaitUntilOKdw(uint32_t *xCTRL) { return WaitUntilReady(xCTRL); }
