// Access to the machine for one run: asked of the backend before the scan and
// for the chosen adapter, and the kernel driver shown after programming.
#pragma once
#include <cstdint>

// 1 when configuration space and the pacing port can be reached; else prints
// why on stderr and returns 0, before any port is touched.
uint8_t OpenMachine();
// 1 when the current adapter's registers (EEPORT) can be reached; else prints
// why on stderr and returns 0, before anything is written to the adapter.
uint8_t ClaimAdapter();
// After a programming run: one stderr line when a kernel driver is bound to
// the adapter, since the driver holds the old address until it is reloaded.
void ShowBoundDriver();
