// The firmware runs the application in ring 0 with every port open, and no
// kernel driver can hold the adapter.
#include "run/access.h"

#include "hw/port.h"

uint8_t OpenMachine() { return port::open().refusal == port::Refusal::None ? 1 : 0; }

uint8_t ClaimAdapter() { return 1; }

void ShowBoundDriver() {}
