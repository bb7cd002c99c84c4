// SHA-256 (FIPS 180-4), for the digest of the template a board was made from.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace ledger {

class Sha256 {
public:
    void Add(const void *data, size_t size);
    // The digest as 64 lower-case hex digits; the object is spent afterwards.
    std::string HexDigest();

private:
    void Block(const uint8_t *block);

    std::array<uint32_t, 8> h_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                               0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::array<uint8_t, 64> buf_{};
    size_t used_ = 0;
    uint64_t total_ = 0;
};

}  // namespace ledger
