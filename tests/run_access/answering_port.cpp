/*
 * Answers the port interface out of one shared Answers record, which a test fills in beforehand
 * and reads afterwards for the access counts and the claimed range. A configuration read takes two
 * calls: out32 to 0xCF8 stores the address, and in32 from 0xCFC picks its answer by it. Nothing
 * here resets the record or the stored address, so both carry over from one run to the next.
 */
#include "run_access/answering_port.h"

#include <cstdio>

namespace answering {
Answers &answers()
{
    static Answers a;
    return a;
}

port::Access access(port::Refusal why, int error, const char *detail)
{
    port::Access a{why, error, {}};
    std::snprintf(a.detail, sizeof a.detail, "%s", detail);
    return a;
}
}  // namespace answering

namespace {
uint32_t g_address = 0;
}

namespace port {
uint8_t in8(uint16_t)
{
    ++answering::answers().accesses;
    return 0xFF;
}

void out8(uint16_t, uint8_t)
{
    ++answering::answers().accesses;
    ++answering::answers().register_writes;
}

uint32_t in32(uint16_t p)
{
    ++answering::answers().accesses;
    if (p != 0xCFC) return 0xFFFFFFFFu;
    // Vendor 0x8086 sits in the low half and device 0x1229 in the high half.
    if (g_address == answering::kAdapterAddress) return 0x12298086u;
    // Bit 0 marks an I/O range, so 0xE001 means base 0xE000.
    if (g_address == answering::kAdapterAddress + 0x14) return 0xE001u;
    return 0xFFFFFFFFu;
}

void out32(uint16_t p, uint32_t v)
{
    ++answering::answers().accesses;
    if (p == 0xCF8)
        g_address = v;
    else
        ++answering::answers().register_writes;
}
uint64_t pace_begin() { return 0; }
void pace_end(uint64_t, uint32_t) {}

Access open() { return answering::answers().open; }

Access claim(uint16_t first, uint16_t count)
{
    answering::answers().claimed_first = first;
    answering::answers().claimed_count = count;
    return answering::answers().claim;
}

uint8_t bound_driver(char *driver, unsigned driver_cap, char *function, unsigned function_cap)
{
    const auto &a = answering::answers();
    if (a.driver.empty()) return 0;
    std::snprintf(driver, driver_cap, "%s", a.driver.c_str());
    std::snprintf(function, function_cap, "%s", a.function.c_str());
    return 1;
}
}  // namespace port
