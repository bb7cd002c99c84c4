// The ports of the machine as the firmware leaves them to an application: it
// runs in ring 0, so every port is reached with the I/O instructions
// themselves and nothing has to be asked for.
#include <cstring>

#include "efi/firmware.h"
#include "hw/port.h"

namespace {

// Time-stamp counter ticks per microsecond, measured once against the
// firmware's own stall; 0 until then.
uint64_t ticks_per_us = 0;

uint64_t ticks()
{
    uint32_t low, high;
    __asm__ __volatile__("rdtsc" : "=a"(low), "=d"(high));
    return (static_cast<uint64_t>(high) << 32) | low;
}

void measure_ticks()
{
    constexpr UINTN kSampleUs = 2000;
    const uint64_t before = ticks();
    efi::boot()->Stall(kSampleUs);
    ticks_per_us = (ticks() - before) / kSampleUs;
    if (ticks_per_us == 0) ticks_per_us = 1;
}

port::Access granted()
{
    port::Access access{};
    access.refusal = port::Refusal::None;
    return access;
}

}  // namespace

namespace port {

uint8_t in8(uint16_t port)
{
    uint8_t value;
    __asm__ __volatile__("inb %1, %0" : "=a"(value) : "Nd"(port));
    return value;
}

void out8(uint16_t port, uint8_t value) { __asm__ __volatile__("outb %0, %1" : : "a"(value), "Nd"(port)); }

uint32_t in32(uint16_t port)
{
    uint32_t value;
    __asm__ __volatile__("inl %1, %0" : "=a"(value) : "Nd"(port));
    return value;
}

void out32(uint16_t port, uint32_t value) { __asm__ __volatile__("outl %0, %1" : : "a"(value), "Nd"(port)); }

uint64_t pace_begin() { return ticks(); }

// Port 0x80 is fast on modern chipsets and in virtual machines; the floor
// keeps the EEPROM's write-completion limit as long as on the PCs the poll
// counts were made for.
void pace_end(uint64_t began_token, uint32_t us)
{
    if (ticks_per_us == 0) measure_ticks();
    const uint64_t until = began_token + static_cast<uint64_t>(us) * ticks_per_us;
    while (ticks() < until) {}
}

Access open()
{
    measure_ticks();
    return granted();
}

Access claim(uint16_t, uint16_t) { return granted(); }

// No operating system, so no driver that holds the old address.
uint8_t bound_driver(char *, unsigned, char *, unsigned) { return 0; }

}  // namespace port
