// The MAC entry: the dialogue that turns a console word into image words 0 to 2.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "harness.h"
#include "run/mac_entry.h"
#include "run/options.h"
#include "run/run.h"
#include "settings/settings.h"
#include "targets.h"

namespace fuzz {

namespace {

constexpr uint8_t kWithPrefix = 0x01;
constexpr uint8_t kWithLabel = 0x02;

// The next line of text, without its line end; pos moves past it.
std::string Line(const std::string &text, size_t &pos)
{
    const size_t end = text.find('\n', pos);
    std::string line = text.substr(pos, end - pos);
    pos = end == std::string::npos ? text.size() : end + 1;
    return line;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

}  // namespace

int MacEntry(const uint8_t *data, size_t size)
{
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char *>(data) + 1, size - 1);
    size_t pos = 0;
    std::vector<std::string> args;
    if (data[0] & kWithPrefix) args.insert(args.end(), {"-p", Line(text, pos)});
    if (data[0] & kWithLabel) args.insert(args.end(), {"-s", Line(text, pos)});
    const std::string input = text.substr(pos);

    ResetProgramState();
    test::Argv argv("macstamp", args);
    RunSettings run;
    // Exactly the room the programming run gives them, so that a write one
    // byte too far is seen.
    auto newMAC = std::make_unique<char[]>(kMacCap);
    auto words = std::make_unique<uint16_t[]>(kMacWords);
    uint8_t entered;
    {
        Console console(input);
        if (!args.empty() && ParseOptions(argv.argc(), argv.argv(), run) != ParseResult::Run) return 0;
        entered = EnterMac(newMAC.get());
    }
    if (!entered) return 0;

    // What was taken is an address: twelve digits that begin with the prefix.
    Require(newMAC[kMacDigits] == '\0' && IsMacText(newMAC.get()));
    if (xPrefix) Require(std::strncmp(newMAC.get(), prefix, std::strlen(prefix)) == 0);
    uint16_t expected[kMacWords];
    for (int i = 0; i < kMacWords; ++i) {
        // Octet 2i in the low byte, octet 2i + 1 in the high byte.
        const char *d = &newMAC[4 * i];
        expected[i] =
            static_cast<uint16_t>(HexDigit(d[0]) << 4 | HexDigit(d[1]) | HexDigit(d[2]) << 12 | HexDigit(d[3]) << 8);
    }
    PackMac(newMAC.get(), words.get());
    for (int i = 0; i < kMacWords; ++i) Require(words[i] == expected[i]);
    return 0;
}

}  // namespace fuzz
