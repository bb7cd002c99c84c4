// Raw x86 port I/O on Linux. Access is asked for on the first port access, so
// that the help text works for any user and touches no port.
#include <sys/io.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "hw/port.h"

namespace {
bool g_have_access = false;

void need_access()
{
    if (g_have_access) return;
    if (iopl(3) != 0) {
        std::fprintf(stderr, "macstamp: no access to I/O ports: %s; run as root\n", std::strerror(errno));
        std::exit(255);
    }
    g_have_access = true;
}
}  // namespace

namespace port {
uint8_t in8(uint16_t p) { need_access(); return inb(p); }
void out8(uint16_t p, uint8_t v) { need_access(); outb(v, p); }
uint32_t in32(uint16_t p) { need_access(); return inl(p); }
void out32(uint16_t p, uint32_t v) { need_access(); outl(v, p); }
uint64_t pace_begin() { return 0; }
void pace_end(uint64_t, uint32_t) {}
}  // namespace port
