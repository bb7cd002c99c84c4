#include "efi/firmware.h"

namespace {

EFI_EVENT timer = nullptr;
void (*handler)() = nullptr;
volatile bool seen = false;

// Runs at TPL_CALLBACK, between any two instructions of the run, as a signal
// handler does on Linux: it only records the break.
void EFIAPI look_at_break(EFI_EVENT, void *)
{
    if (seen || efi::shell == nullptr) return;
    if (efi::boot()->CheckEvent(efi::shell->ExecutionBreak) != EFI_SUCCESS) return;
    // Looking cleared it; the shell wants to see it too once the run is over.
    efi::boot()->SignalEvent(efi::shell->ExecutionBreak);
    efi::note_break();
}

// 10 ms in the timer's 100 ns units: far shorter than an operator's patience,
// far longer than the notification costs.
constexpr UINT64 kPollPeriod = 100000;

}  // namespace

namespace efi {

void note_break()
{
    if (seen) return;
    seen = true;
    if (handler != nullptr) handler();
}

bool break_seen() { return seen; }

void watch_break(void (*on_break)())
{
    handler = on_break;
    if (shell == nullptr || timer != nullptr) return;
    if (boot()->CreateEvent(EVT_TIMER | EVT_NOTIFY_SIGNAL, TPL_CALLBACK, look_at_break, nullptr, &timer) !=
        EFI_SUCCESS) {
        timer = nullptr;
        return;
    }
    boot()->SetTimer(timer, TimerPeriodic, kPollPeriod);
}

// The notification function lives in this image: the timer must be gone
// before the image is unloaded.
void stop_watching_break()
{
    if (timer == nullptr) return;
    boot()->SetTimer(timer, TimerCancel, 0);
    boot()->CloseEvent(timer);
    timer = nullptr;
}

}  // namespace efi
