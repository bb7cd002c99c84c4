// Address blocks: the ranges of MAC addresses a line may put on its boards,
// written PREFIX/LEN (00:30:48:A1:00:00/28) as a maker's assignment is.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ledger/result.h"

namespace ledger {

// A prefix of 24 (one MA-L) to 44 bits: the first octet, which carries the
// group and locally administered bits, is always fixed.
constexpr int kShortestPrefix = 24;
constexpr int kLongestPrefix = 44;

// An address as a 48-bit number and back, 00:30:48:A1:B2:C3.
std::optional<uint64_t> MacNumber(std::string_view mac);
std::string MacOfNumber(uint64_t number);

struct BlockRange {
    uint64_t first = 0;
    int prefix_length = 0;

    uint64_t Size() const { return uint64_t{1} << (48 - prefix_length); }
    uint64_t Last() const { return first + Size() - 1; }
    std::string Text() const { return MacOfNumber(first) + "/" + std::to_string(prefix_length); }
};

// PREFIX/LEN read and checked: no address bits beyond the prefix, and no
// group or all-zero address inside, since no board may carry one.
Result<BlockRange> ParseBlock(std::string_view text);

// A block with how far the line has got through it.
struct BlockUsage {
    std::string name;
    BlockRange range;
    std::string added_at;
    uint64_t used = 0;                     // addresses on a board or reserved, not released
    std::optional<std::string> next_free;  // the lowest address no board holds
    double per_day = 0;                    // addresses programmed a day over the last 7 days
    std::optional<double> days_left;       // at that rate; none while the rate is 0

    uint64_t Free() const { return range.Size() - used; }
};

}  // namespace ledger
