#include "adapter/pci.h"

#include "hw/hw.h"

uint32_t ConfigRead(uint32_t address)
{
    uint32_t value;
    OutDWord(kConfigAddressPort, address);
    InDWord(kConfigDataPort, &value);
    return value;
}
