// The ledger's text forms: times, addresses, images, template digests.
#pragma once
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ledger {

// Now, UTC, to the second: 2026-12-16T16:41:05Z.
std::string UtcNow();

// A time as UtcNow writes it.
std::string UtcText(std::time_t at);

// What --since and --until take: a date (2026-12-16, its first second) or a
// time as UtcNow writes it, read as a real calendar day and clock time, so a
// swapped day and month is refused rather than read as "no production".
struct UtcDateOrTime {
    std::time_t at = 0;
    bool whole_day = false;  // a date alone: the day up to its last second
};
std::optional<UtcDateOrTime> ParseUtcDateOrTime(std::string_view text);

// The address held in image words 0 to 2 (low byte first): 00:30:48:A1:B2:C3.
std::string MacOfWords(const uint16_t *words);
// Twelve hexadecimal digits, with or without colons or hyphens between the
// pairs, as 00:30:48:A1:B2:C3; nothing when the text is no address.
std::optional<std::string> NormalMac(std::string_view text);

// Words as "%04X" joined by single blanks, and back.
std::string ImageText(const uint16_t *words, int count);
std::optional<std::vector<uint16_t>> ImageWords(std::string_view text);

// SHA-256 of a file's bytes as 64 lower-case hex digits; nothing when the file
// cannot be read.
std::optional<std::string> FileSha256(const std::string &path);

}  // namespace ledger
