// PCI configuration mechanism #1: the address dword written to 0xCF8. Enable
// bit 31, bus in bits 23:16, device in 15:11, function in 10:8, the dword
// register in 7:2.
#pragma once
#include <cstdint>

constexpr uint16_t kConfigAddressPort = 0xCF8;
constexpr uint16_t kConfigDataPort = 0xCFC;

constexpr uint32_t kConfigEnable = 0x80000000u;
// From one device to the next on a bus, function 0.
constexpr uint32_t kConfigDeviceStride = 1u << 11;

constexpr uint32_t ConfigAddress(uint32_t bus, uint32_t device, uint32_t function, uint32_t reg = 0)
{
    return kConfigEnable | (bus & 0xFFu) << 16 | (device & 0x1Fu) << 11 | (function & 0x7u) << 8 | (reg & 0xFCu);
}

struct ConfigPlace {
    uint8_t bus;
    uint8_t device;
    uint8_t function;
    uint8_t reg;
};

constexpr ConfigPlace ConfigPlaceOf(uint32_t address)
{
    return {static_cast<uint8_t>(address >> 16 & 0xFFu), static_cast<uint8_t>(address >> 11 & 0x1Fu),
            static_cast<uint8_t>(address >> 8 & 0x7u), static_cast<uint8_t>(address & 0xFCu)};
}

constexpr bool ConfigEnabled(uint32_t address) { return (address & kConfigEnable) != 0; }

// No function answers at the address: the host bridge returns all ones.
constexpr uint32_t kConfigAbsent = 0xFFFFFFFFu;
