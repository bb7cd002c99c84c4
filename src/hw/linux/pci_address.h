// Names of PCI functions as sysfs spells them.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "hw/config_address.h"

namespace hwlinux {
// "0000:BB:DD.F" of a configuration mechanism #1 address (domain 0, where
// the mechanism reaches).
inline std::string function_name(uint32_t address)
{
    const ConfigPlace at = ConfigPlaceOf(address);
    char name[16];
    std::snprintf(name, sizeof name, "0000:%02x:%02x.%x", unsigned{at.bus}, unsigned{at.device}, unsigned{at.function});
    return name;
}
}  // namespace hwlinux
