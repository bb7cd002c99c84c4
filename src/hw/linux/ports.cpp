// Raw x86 port I/O on Linux with the processor's 8-bit and 32-bit IN/OUT
// instructions. Access is asked for on the first port access, not at start,
// so that the help text works for any user and touches no port.
#include <sys/io.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "hw/port.h"

namespace {
// Same status as a run that could not select an adapter: nothing was done.
constexpr int kExitNoPortAccess = 255;

bool g_have_access = false;

// iopl(3) opens all 65536 ports at once: the configuration ports 0xCF8/0xCFC,
// the controllers' I/O BARs wherever the firmware put them, and port 0x80.
// ioperm() would only cover ports below 0x400, and the BARs lie above.
inline void need_access()
{
    if (g_have_access) return;
    if (iopl(3) != 0) {
        int err = errno;
        std::fflush(stdout);
        std::fprintf(stderr, "macstamp: no access to I/O ports: %s; run as root\n", std::strerror(err));
        std::exit(kExitNoPortAccess);
    }
    g_have_access = true;
}
}  // namespace

namespace port {
uint8_t in8(uint16_t p)
{
    need_access();
    return inb(p);
}

void out8(uint16_t p, uint8_t v)
{
    need_access();
    outb(v, p);
}

uint32_t in32(uint16_t p)
{
    need_access();
    return inl(p);
}

void out32(uint16_t p, uint32_t v)
{
    need_access();
    outl(v, p);
}
}  // namespace port
