// The controller's side of the EEPROM control register, as the datasheets
// give it. The simulator keeps its own copy rather than the program's, so a
// wrong bit in the program shows as a failed test instead of agreeing with
// itself.
#pragma once
#include <cstdint>

namespace sim {

// Lines of the EEPROM control register, the same bits in both register styles.
constexpr uint32_t kSK = 0x01;
constexpr uint32_t kCS = 0x02;
constexpr uint32_t kDI = 0x04;
constexpr uint32_t kDO = 0x08;
// EECD only.
constexpr uint32_t kFWE = 0x30;  // flash write enable, plain storage here
constexpr uint32_t kREQ = 0x40;
constexpr uint32_t kGNT = 0x80;
constexpr uint32_t kPRES = 0x100;
constexpr uint32_t kSIZE = 0x200;       // 82540/82545/82546: a 93C66 fitted
constexpr uint32_t kADDR_BITS = 0x400;  // 82541/82547: a Microwire part with 8 address bits
constexpr uint32_t kSPI = 0x2000;       // 82541/82547: an SPI part fitted
constexpr uint32_t kEecdOffset = 0x10;

}  // namespace sim
