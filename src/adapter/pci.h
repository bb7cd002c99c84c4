// PCI configuration mechanism #1.
#pragma once
#include <cstdint>

#include "hw/config_address.h"

// One dword of configuration space: the address goes to 0xCF8, the data comes
// from 0xCFC, both 32-bit, nothing in between.
uint32_t ConfigRead(uint32_t address);
