// Stopping a run in the UEFI build: Ctrl-C at the shell is the only stop.
// The shell's break is recorded as SIGINT would be on Linux, so the run stops
// at the same safe points and ends with the same status.
#include "run/signals.h"

#include <csignal>

#include "efi/firmware.h"
#include "seeprom/seeprom.h"

namespace {
void OnBreak()
{
    if (StopSignal == 0) StopSignal = SIGINT;
}
}  // namespace

void CatchStopSignals() { efi::watch_break(OnBreak); }

// Nothing waits on a stop count here: there is no ledger in this build.
void ResetStopCount() {}

// No job control in the firmware.
void HoldJobStop() {}
void ReleaseJobStop() {}
