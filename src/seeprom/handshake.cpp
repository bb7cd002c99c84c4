// EECD access handshake: the controller owns the EEPROM lines (it loads its
// own configuration from the part) until software requests them and the
// controller answers with the grant bit.
#include <cstdio>

#include "seeprom/lines.h"

namespace {
// A controller busy with its own EEPROM access grants within a few hundred
// microseconds; 1000 polls 10 us apart is far beyond that.
constexpr int kGrantPolls = 1000;
}  // namespace

uint8_t AcquireEECD(uint32_t *xCTRL)
{
    uint32_t value = myinpdw(EECD_REG);
    myoutpdw(EECD_REG, value | EE_REQ);
    for (int i = 0; i < kGrantPolls; ++i) {
        if (i > 0) Delay(5);
        value = myinpdw(EECD_REG);
        if (value & EE_GNT) {
            *xCTRL = value;
            return 1;
        }
    }
    // Withdraw the request so the controller keeps working with its lines.
    ReleaseEECD();
    std::fflush(stdout);
    std::fprintf(stderr, "macstamp: the controller did not grant access to the EEPROM\n");
    return 0;
}

void ReleaseEECD()
{
    uint32_t value = myinpdw(EECD_REG);
    myoutpdw(EECD_REG, value & ~EE_REQ);
}
