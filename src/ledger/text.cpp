/*
 * Converts between the ledger's values and their fixed text forms, and hashes files. The parsers
 * return nothing for text that breaks the form, while the writers have one spelling per value, so
 * the resulting texts can be compared directly. UtcText works in both directions:
 * ParseUtcDateOrTime writes its result back through it to catch dates that do not exist.
 */
#include "ledger/text.h"

#include <nettle/sha2.h>

#include <cctype>
#include <cstdio>
#include <ctime>
#include <fstream>

namespace ledger {

std::string UtcText(std::time_t at)
{
    std::tm utc{};
    gmtime_r(&at, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

std::string UtcNow() { return UtcText(std::time(nullptr)); }

std::optional<UtcDateOrTime> ParseUtcDateOrTime(std::string_view text)
{
    // Digits where the form has digits, the form's own characters elsewhere:
    // strptime alone would take a one-digit month or a leading blank.
    static constexpr std::string_view kForm = "dddd-dd-ddTdd:dd:ddZ";
    if (text.size() != 10 && text.size() != kForm.size()) return std::nullopt;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool digit = std::isdigit(static_cast<unsigned char>(text[i])) != 0;
        if (kForm[i] == 'd' ? !digit : text[i] != kForm[i]) return std::nullopt;
    }
    // A bare date becomes its midnight, so one strptime format and one round trip serve both
    // lengths.
    const std::string whole = text.size() == 10 ? std::string(text) + "T00:00:00Z" : std::string(text);
    std::tm utc{};
    const char *end = strptime(whole.c_str(), "%Y-%m-%dT%H:%M:%SZ", &utc);
    if (end == nullptr || *end != '\0') return std::nullopt;
    // timegm carries a 31st of April or a 25th hour into the next day or
    // month; written back, such a text is not what was given.
    const std::time_t at = timegm(&utc);
    if (UtcText(at) != whole) return std::nullopt;
    return UtcDateOrTime{at, text.size() == 10};
}

std::string MacOfWords(const uint16_t *words)
{
    char text[18];
    // Each word holds two address bytes, low byte first: 0x3000 prints as 00:30.
    std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", words[0] & 0xFF, words[0] >> 8, words[1] & 0xFF,
                  words[1] >> 8, words[2] & 0xFF, words[2] >> 8);
    return text;
}

std::optional<std::string> NormalMac(std::string_view text)
{
    // Twelve digits in a row, or six pairs with one kind of separator.
    const bool separated = text.size() == 17;
    if (!separated && text.size() != 12) return std::nullopt;
    const char sep = separated ? text[2] : '\0';
    if (separated && sep != ':' && sep != '-') return std::nullopt;
    std::string mac;
    for (size_t i = 0, pair = 0; pair < 6; ++pair) {
        if (pair > 0) {
            // i steps over a separator only in the 17-character form; a bare address has none to
            // skip and gets its colons below.
            if (separated && text[i++] != sep) return std::nullopt;
            mac += ':';
        }
        for (int k = 0; k < 2; ++k, ++i) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            if (!std::isxdigit(c)) return std::nullopt;
            mac += static_cast<char>(std::toupper(c));
        }
    }
    return mac;
}

std::string ImageText(const uint16_t *words, int count)
{
    std::string text;
    char word[6];
    for (int i = 0; i < count; ++i) {
        std::snprintf(word, sizeof word, i == 0 ? "%04X" : " %04X", words[i]);
        text += word;
    }
    return text;
}

std::optional<std::vector<uint16_t>> ImageWords(std::string_view text)
{
    std::vector<uint16_t> words;
    size_t i = 0;
    while (i < text.size()) {
        // Fewer than four characters cannot make a word, and the check keeps text[i + k] in range.
        if (text.size() - i < 4) return std::nullopt;
        uint16_t w = 0;
        for (size_t k = 0; k < 4; ++k) {
            const char c = text[i + k];
            if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
            // Digits come in from the high end: "1A2B" goes 0x1, 0x1A, 0x1A2, 0x1A2B.
            w = static_cast<uint16_t>(
                w * 16 + (std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (std::toupper(c) - 'A' + 10)));
        }
        words.push_back(w);
        i += 4;
        // One blank has to part two words; "12345678" is refused at the 5.
        if (i < text.size() && text[i++] != ' ') return std::nullopt;
    }
    return words;
}

std::optional<std::string> FileSha256(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    sha256_ctx sha;
    sha256_init(&sha);
    char buf[4096];
    // The last read usually falls short and puts the stream in a failed state, so gcount decides
    // whether its bytes still go into the hash.
    while (in.read(buf, sizeof buf) || in.gcount() > 0)
        sha256_update(&sha, static_cast<size_t>(in.gcount()), reinterpret_cast<const uint8_t *>(buf));
    // bad() marks a real read error, unlike reaching the end; the digest of half a file must not
    // pass for that of the whole.
    if (in.bad()) return std::nullopt;
    uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&sha, sizeof digest, digest);
    std::string hex;
    char pair[3];
    for (uint8_t b : digest) {
        std::snprintf(pair, sizeof pair, "%02x", b);
        hex += pair;
    }
    return hex;
}

}  // namespace ledger
