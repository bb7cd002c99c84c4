#include "run/mac_entry.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "adapter/adapter.h"
#include "run/console.h"
#include "run/keyin.h"
#include "run/ledger_hooks.h"
#include "seeprom/seeprom.h"
#include "settings/settings.h"

WordRead ReadWord(char *Word, int Cap)
{
    int c = ConsoleGetc();
    while (c != EOF && std::isspace(c)) c = ConsoleGetc();
    if (c == EOF) return WordRead::End;
    int n = 0;
    bool unusable = false;
    for (int taken = 0; c != EOF && !std::isspace(c); ++taken) {
        if (taken == kConsoleWordLimit) {
            // The rest stays in the input for the next read.
            ConsoleUngetc(c);
            Word[n] = '\0';
            return WordRead::Unusable;
        }
        // A zero byte would end the text early and hide what follows it.
        if (n < Cap - 1 && c != '\0')
            Word[n++] = static_cast<char>(c);
        else
            unusable = true;
        c = ConsoleGetc();
    }
    Word[n] = '\0';
    // The blank that ended the word stays in the input, as with any
    // formatted read of a word.
    if (c != EOF) ConsoleUngetc(c);
    return unusable ? WordRead::Unusable : WordRead::Ok;
}

bool AllHexDigits(const char *Text)
{
    for (; *Text != '\0'; ++Text)
        if (!std::isxdigit(static_cast<unsigned char>(*Text))) return false;
    return true;
}

uint8_t IsMacText(const char *Text) { return std::strlen(Text) == kMacDigits && AllHexDigits(Text) ? 1 : 0; }

namespace {

void Prompt()
{
    if (xPrefix == 0 && xS == 0) std::printf("\nPlease scan MAC for LAN %d: ", LanNum + 1);
    if (xPrefix == 0 && xS == 1) std::printf("\nPlease scan MAC for LAN %s: ", sS);
    if (xPrefix == 1 && xS == 0) std::printf("\nPlease scan MAC (last 6 digits) for LAN %d: ", LanNum + 1);
    if (xPrefix == 1 && xS == 1) std::printf("\nPlease scan MAC (last 6 digits)  for LAN %s: ", sS);
    std::fflush(stdout);
}

// The low four bits of the first octet, from its second digit.
int FirstOctetLow(const char *digits)
{
    const int second = std::toupper(static_cast<unsigned char>(digits[1]));
    return second <= '9' ? second - '0' : second - 'A' + 10;
}

// A -p prefix that fixes the first octet with the locally administered bit
// set: the factory chose such a block on purpose.
bool PrefixLocallyAdministered()
{
    return xPrefix == 1 && std::strlen(prefix) >= 2 && AllHexDigits(prefix) && (FirstOctetLow(prefix) & 2) != 0;
}

// One with the locally administered bit (bit 1 of the first octet) set
// belongs to no maker's block, so no board leaves the factory with it unless
// the -p prefix says so.
const char *Unassignable(const char *mac)
{
    if (const char *why = NoPortAddress(mac)) return why;
    if ((FirstOctetLow(mac) & 2) && !PrefixLocallyAdministered()) return "is a locally administered address";
    return nullptr;
}

void Refuse()
{
    if (xPrefix == 1)
        Complain("not a MAC address: expected %d hexadecimal digits after the prefix %s",
                 kMacDigits - static_cast<int>(std::strlen(prefix)), prefix);
    else
        Complain("not a MAC address: expected %d hexadecimal digits", kMacDigits);
}

}  // namespace

const char *NoPortAddress(const char *Text)
{
    if (std::strspn(Text, "0") == kMacDigits) return "is all zeros";
    if (FirstOctetLow(Text) & 1) return "is a group address";
    return nullptr;
}

uint8_t EnterMac(char *newMAC)
{
    // The typed word (the digits after a -p prefix, or the whole address)
    // goes to a buffer far larger than an address, never straight to newMAC.
    char word[kConsoleWordCap];
    char joined[kPrefixCap + kConsoleWordCap];
    for (int refused = 0;; ++refused) {
        if (refused == kMaxRefusedEntries) {
            std::printf("\n");
            Complain("too many refused entries; nothing written");
            return 0;
        }
        Prompt();
        // A stop signal ends the wait for the operator like the end of input.
        WordRead got = ReadWord(word, kConsoleWordCap);
        if (StopSignal != 0) got = WordRead::End;
        if (got == WordRead::End) {
            std::printf("\n");
            std::fflush(stdout);
            if (StopSignal == 0) Complain("no MAC address entered; nothing written");
            return 0;
        }
        if (got == WordRead::Ok) {
            std::snprintf(joined, sizeof joined, "%s%s", xPrefix == 1 ? prefix : "", word);
            if (IsMacText(joined)) {
                const char *why = Unassignable(joined);
                if (why == nullptr) {
                    // Another board may carry this address already.
                    const LedgerReserve reserved = LedgerReserveMac(joined);
                    if (reserved == LedgerReserve::Granted) break;
                    if (reserved == LedgerReserve::Failed) {
                        std::printf("\n");
                        return 0;
                    }
                    continue;
                }
                Complain("not a MAC address: %s %s", joined, why);
                continue;
            }
        }
        Refuse();
    }
    // Only a word that makes exactly twelve digits with the prefix gets here,
    // so the joined text, terminator included, fits newMAC exactly.
    std::memcpy(newMAC, joined, kMacCap);
    return 1;
}

void PackMac(char *newMAC, uint16_t *MacAddress)
{
    for (int i = 0; i < kMacDigits; ++i) {
        int8_t x = static_cast<int8_t>(newMAC[i]);
        // Letters fold onto upper case and close the gap between '9' and 'A'.
        if (x > 0x39) x = static_cast<int8_t>((x & 0xDF) - 7);
        newMAC[i] = static_cast<char>(static_cast<int8_t>(x - 0x30));
    }
    for (int i = 0; i < kMacWords; ++i) {
        const int16_t d1 = static_cast<int8_t>(newMAC[4 * i]);
        const int16_t d2 = static_cast<int8_t>(newMAC[4 * i + 1]);
        const int16_t d3 = static_cast<int8_t>(newMAC[4 * i + 2]);
        const int16_t d4 = static_cast<int8_t>(newMAC[4 * i + 3]);
        // The octets go into the image low byte first.
        const uint16_t dwTemp = static_cast<uint16_t>(d1 * 16 + d2 + d3 * 4096 + d4 * 256);
        MacAddress[i] = dwTemp;
    }
}

void ShowMac(const char *Digits, char *Shown)
{
    for (int i = 0, n = 0; i < kMacDigits; ++i) {
        Shown[n++] = static_cast<char>(std::toupper(static_cast<unsigned char>(Digits[i])));
        if (i % 2 == 1) Shown[n++] = i == kMacDigits - 1 ? '\0' : ':';
    }
}
