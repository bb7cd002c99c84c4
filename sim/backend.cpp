// The port operations of macstamp-sim and of the tests: every access goes to
// the attached simulated machine, which keeps its own clock.
#include "hw/port.h"
#include "sim/machine.h"

namespace sim {
namespace {
Machine *g_machine = nullptr;
}
void attach(Machine *m) { g_machine = m; }
Machine *attached() { return g_machine; }
}  // namespace sim

namespace port {
uint8_t in8(uint16_t p) { return sim::attached()->in8(p); }
void out8(uint16_t p, uint8_t v) { sim::attached()->out8(p, v); }
uint32_t in32(uint16_t p) { return sim::attached()->in32(p); }
void out32(uint16_t p, uint32_t v) { sim::attached()->out32(p, v); }
// Simulated time advances with the port 0x80 writes themselves.
uint64_t pace_begin() { return 0; }
void pace_end(uint64_t, uint32_t) {}
// The simulated bench grants every port and has no kernel drivers.
Access open() { return Access{Refusal::None, 0, {}}; }
Access claim(uint16_t, uint16_t) { return Access{Refusal::None, 0, {}}; }
uint8_t bound_driver(char *, unsigned, char *, unsigned) { return 0; }
}  // namespace port
