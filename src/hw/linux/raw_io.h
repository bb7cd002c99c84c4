// The processor's 8-bit and 32-bit IN/OUT instructions, for ports this
// process has been granted.
#pragma once
#include <sys/io.h>

#include <cstdint>

namespace hwlinux {
inline uint8_t raw_in8(uint16_t port) { return inb(port); }
inline void raw_out8(uint16_t port, uint8_t value) { outb(value, port); }
inline uint32_t raw_in32(uint16_t port) { return inl(port); }
inline void raw_out32(uint16_t port, uint32_t value) { outl(value, port); }
}  // namespace hwlinux
