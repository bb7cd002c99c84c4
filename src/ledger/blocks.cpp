/*
 * Converts MAC addresses and PREFIX/LEN blocks to numbers and back, so that ranges can be handled
 * by masks and arithmetic. ParseBlock reads its address through MacNumber, then checks length,
 * alignment and content in that order, since each check relies on the one before.
 */
#include "ledger/blocks.h"

#include <cstdio>
#include <cstdlib>

#include "ledger/text.h"

namespace ledger {

std::optional<uint64_t> MacNumber(std::string_view mac)
{
    const std::optional<std::string> normal = NormalMac(mac);
    if (!normal) return std::nullopt;
    uint64_t n = 0;
    // Four bits per digit; the letter arithmetic holds for upper case only, so it relies on the
    // form NormalMac returns.
    for (char c : *normal)
        if (c != ':') n = n << 4 | static_cast<uint64_t>(c <= '9' ? c - '0' : c - 'A' + 10);
    return n;
}

std::string MacOfNumber(uint64_t number)
{
    char text[18];
    std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", static_cast<unsigned>(number >> 40 & 0xFF),
                  static_cast<unsigned>(number >> 32 & 0xFF), static_cast<unsigned>(number >> 24 & 0xFF),
                  static_cast<unsigned>(number >> 16 & 0xFF), static_cast<unsigned>(number >> 8 & 0xFF),
                  static_cast<unsigned>(number & 0xFF));
    return text;
}

Result<BlockRange> ParseBlock(std::string_view text)
{
    const std::string shown(text);
    const size_t slash = text.find('/');
    const std::optional<uint64_t> first =
        slash == std::string_view::npos ? std::nullopt : MacNumber(text.substr(0, slash));
    const std::string length_text = slash == std::string_view::npos ? "" : shown.substr(slash + 1);
    char *end = nullptr;
    const long length = std::strtol(length_text.c_str(), &end, 10);
    // An overflowing number comes back from strtol as LONG_MIN or LONG_MAX, which the range check
    // below refuses before the cast to int.
    if (!first || length_text.empty() || *end != '\0')
        return Error{"not an address block: " + shown + " (PREFIX/LEN, as 00:30:48:A1:00:00/28)"};
    if (length < kShortestPrefix || length > kLongestPrefix)
        return Error{shown + ": a block's prefix is " + std::to_string(kShortestPrefix) + " to " +
                     std::to_string(kLongestPrefix) + " bits long"};
    const BlockRange block{*first, static_cast<int>(length)};
    // A /28 leaves 20 bits, so the mask is 0xFFFFF: 00:30:48:A0:00:00 passes, 00:30:48:A0:00:01
    // does not.
    if ((block.first & (block.Size() - 1)) != 0) return Error{shown + " has address bits set beyond its prefix"};
    // Bit 0 of the first octet, inside every prefix: one group address means all are.
    if (block.first >> 40 & 0x01) return Error{shown + " holds group addresses"};
    // In an aligned block only the first address can be zero.
    if (block.first == 0) return Error{shown + " holds the all-zero address"};
    return block;
}

}  // namespace ledger
