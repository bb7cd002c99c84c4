// Numbers typed on the command line, read the way the C library reads them.
#pragma once
#include <cstdint>
#include <cstdlib>

// Leading blanks, a sign and a 0x prefix are accepted; reading stops at the
// first character that is not a hexadecimal digit, and no digits read as 0.
inline uint16_t ReadHex16(const char *text) { return static_cast<uint16_t>(std::strtoul(text, nullptr, 16)); }
