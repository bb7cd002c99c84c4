// EWEN and EWDS: the part powers up write-protected and stays writable only
// between these two instructions.
#include "adapter/adapter.h"
#include "seeprom/lines.h"

namespace {

// Opcode 00 with the address bits all ones enables writes, all zeros disables.
void SendEwenEwds(uint8_t address)
{
    ClearBus();
    if (IsEecdType(NIC_Type)) {
        uint32_t image = myinpdw(EECD_REG);
        OutOPCode544(seeprom::kOpEwenEwds, &image);
        OutAddress544(address, &image);
    } else {
        uint8_t image = 0;
        OutOPCode559(seeprom::kOpEwenEwds, &image);
        OutAddress559(address, &image);
    }
    ClearBus();
}

}  // namespace

void WEnable() { SendEwenEwds(0xFF); }

void WDisable() { SendEwenEwds(0x00); }
