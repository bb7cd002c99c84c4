#include "scripted_nic.h"

#include <cstddef>

#include "hw/port.h"
#include "seeprom/seeprom.h"

namespace scripted {
namespace {

Script g_script;
int g_reads = 0;
uint8_t g_byte = 0;
uint32_t g_ioaddr = 0;
uint32_t g_eecd = 0;
int g_requests = 0;

bool NextDo()
{
    const std::size_t i = static_cast<size_t>(g_reads++);
    return g_script.do_levels[i < g_script.do_levels.size() ? i : g_script.do_levels.size() - 1];
}

bool Granted() { return (g_eecd & EE_REQ) != 0 && (g_script.grants < 0 || g_requests <= g_script.grants); }

}  // namespace

void Reset(const Script &script)
{
    g_script = script;
    g_reads = 0;
    g_byte = 0;
    g_ioaddr = 0;
    g_eecd = 0;
    g_requests = 0;
}

int ControlReads() { return g_reads; }

}  // namespace scripted

using namespace scripted;

namespace port {

uint8_t in8(uint16_t p)
{
    if (p != kBytePort) return 0xFF;
    return static_cast<uint8_t>(g_byte | (NextDo() ? EE_DO : 0));
}

void out8(uint16_t p, uint8_t value)
{
    if (p == kBytePort) g_byte = static_cast<uint8_t>(value & (EE_SK | EE_CS | EE_DI));
}

uint32_t in32(uint16_t p)
{
    if (p != kIoAddr + 4 || g_ioaddr != EECD_REG) return 0xFFFFFFFF;
    return g_eecd | (Granted() ? EE_GNT : 0) | (NextDo() ? EE_DO : 0);
}

void out32(uint16_t p, uint32_t value)
{
    if (p == kIoAddr) g_ioaddr = value;
    if (p != kIoAddr + 4 || g_ioaddr != EECD_REG) return;
    if ((value & EE_REQ) && !(g_eecd & EE_REQ)) ++g_requests;
    g_eecd = value & (EE_SK | EE_CS | EE_DI | EE_REQ);
}

uint64_t pace_begin() { return 0; }
void pace_end(uint64_t, uint32_t) {}

// The whole backend, as the run's code links against it: every port granted,
// no kernel driver bound.
Access open() { return {}; }
Access claim(uint16_t, uint16_t) { return {}; }
uint8_t bound_driver(char *, unsigned, char *, unsigned) { return 0; }

}  // namespace port
