// The backend under the port operations, chosen at link time: the Linux port
// I/O backend for macstamp, the simulated machine for macstamp-sim and the tests.
#pragma once
#include <cstdint>

namespace port {
uint8_t in8(uint16_t port);
void out8(uint16_t port, uint8_t value);
uint32_t in32(uint16_t port);
void out32(uint16_t port, uint32_t value);
// Called at the end of every Delay: the backend makes sure that at least `us`
// microseconds have passed since the Delay began (began_token from pace_begin).
uint64_t pace_begin();
void pace_end(uint64_t began_token, uint32_t us);
}  // namespace port
