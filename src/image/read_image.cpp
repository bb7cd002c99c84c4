#include <cctype>
#include <cstdio>

#include "image/image.h"
#include "seeprom/seeprom.h"

namespace {

int HexValue(int c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One number as the formatted-input hexadecimal conversion takes it: white
// space, an optional sign, an optional 0x or 0X, hexadecimal digits. Only the
// low 16 bits are kept, so longer numbers wrap to their last four digits.
// The number must end at white space or at the end of the file: anything
// else standing against it (a comma, a stray letter) makes the file unusable.
bool ReadHexWord(FILE *f, uint16_t *word)
{
    int c = getc(f);
    while (c != EOF && isspace(c)) c = getc(f);
    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        c = getc(f);
    }
    bool digits = false;
    uint16_t value = 0;
    if (c == '0') {
        digits = true;
        c = getc(f);
        if (c == 'x' || c == 'X') {
            // "0x" must be followed by a digit to be a number at all.
            digits = false;
            c = getc(f);
        }
    }
    for (int d = HexValue(c); d >= 0; d = HexValue(c)) {
        value = static_cast<uint16_t>((value << 4) | d);
        digits = true;
        c = getc(f);
    }
    if (!digits || (c != EOF && !isspace(c))) return false;
    *word = negative ? static_cast<uint16_t>(0u - value) : value;
    return true;
}

}  // namespace

uint8_t ReadImage(const char *Filename, uint16_t *Databuff)
{
    FILE *f = std::fopen(Filename, "r");
    if (f == nullptr) return 0;
    uint8_t result = 1;
    for (int i = 0; i < ROMSize && i < kImageWords; ++i) {
        if (!ReadHexWord(f, &Databuff[i])) {
            result = 0;
            break;
        }
    }
    std::fclose(f);
    return result;
}
