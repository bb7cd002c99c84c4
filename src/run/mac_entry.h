// The MAC address dialogue of the programming run: the prompt, the word typed
// or scanned at the console, and the packing into image words 0 to 2.
#pragma once
#include <cstdint>

constexpr int kMacDigits = 12;
constexpr int kMacCap = kMacDigits + 1;
constexpr int kMacWords = 3;
// Room for one console word: far more than an address, so that a long scan is
// seen whole and refused rather than cut to something that looks valid.
constexpr int kConsoleWordCap = 64;
// A word is read no further than this: a stream of garbage, or of zero bytes,
// is cut into refused entries instead of being read for ever.
constexpr int kConsoleWordLimit = 4096;
// Refused entries in a row after which the run gives up.
constexpr int kMaxRefusedEntries = 10;

enum class WordRead { Ok, Unusable, End };

// One white-space-delimited word of standard input into Word (capacity Cap).
// A longer word, or one holding a zero byte, is consumed to its end, or to
// kConsoleWordLimit bytes, and reported as Unusable; Word is then not a
// usable value.
WordRead ReadWord(char *Word, int Cap);

// True when every character of Text is a hexadecimal digit (also when empty).
bool AllHexDigits(const char *Text);

// 1 when Text is exactly twelve hexadecimal digits.
uint8_t IsMacText(const char *Text);

// Why no network accepts the twelve digits of Text as a port's address (all
// zeros; the group bit, bit 0 of the first octet, set), or nullptr.
const char *NoPortAddress(const char *Text);

// The twelve digits of Digits as the operator reads them on a label, upper
// case with colons (00:30:48:A1:B2:C3), into Shown.
constexpr int kMacShownCap = 18;
void ShowMac(const char *Digits, char *Shown);

// Asks for the address until one is valid, then leaves its twelve digits in
// newMAC: 1, or 0 when standard input ended first or kMaxRefusedEntries
// entries in a row were refused (one line on stderr then).
uint8_t EnterMac(char *newMAC);

// Converts the twelve digits of newMAC in place and packs them, low byte
// first, into the three image words.
void PackMac(char *newMAC, uint16_t *MacAddress);
