// Names of PCI functions as sysfs spells them.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

namespace hwlinux {
// "0000:BB:DD.F" of a configuration mechanism #1 address (domain 0, where
// the mechanism reaches).
inline std::string function_name(uint32_t address)
{
    char name[16];
    std::snprintf(name, sizeof name, "0000:%02x:%02x.%x", static_cast<unsigned>((address >> 16) & 0xFFu),
                  static_cast<unsigned>((address >> 11) & 0x1Fu), static_cast<unsigned>((address >> 8) & 0x7u));
    return name;
}
}  // namespace hwlinux
