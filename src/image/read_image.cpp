#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>

#include "image/image.h"
#include "seeprom/seeprom.h"

namespace {

// A template of 256 words takes under 2 KiB; anything near this is not one.
constexpr long kMaxFileBytes = 1L << 20;

int HexValue(int c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One number as the formatted-input hexadecimal conversion takes it: white
// space, an optional sign, an optional 0x or 0X, hexadecimal digits.
// The number must end at white space or at the end of the file: anything
// else standing against it (a comma, a stray letter) makes the file unusable.
// So does a value beyond 16 bits: two words whose blank was lost would
// otherwise become one, and every later word would move down by one.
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
    uint32_t value = 0;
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
        value = (value << 4) | static_cast<uint32_t>(d);
        if (value > 0xFFFF) return false;
        digits = true;
        c = getc(f);
    }
    if (!digits || (c != EOF && !isspace(c))) return false;
    *word = static_cast<uint16_t>(negative ? 0u - value : value);
    return true;
}

// The white-space-separated items left in the file, up to the size limit.
long CountRest(FILE *f)
{
    long items = 0;
    bool in_item = false;
    for (long n = 0; n < kMaxFileBytes; ++n) {
        int c = getc(f);
        if (c == EOF) break;
        if (isspace(c)) {
            in_item = false;
        } else if (!in_item) {
            in_item = true;
            ++items;
        }
    }
    return items;
}

// Opened without blocking and only when it is a regular file of sensible
// size: a FIFO, a terminal or a device named by mistake must neither hang
// the run nor be read as a template.
FILE *OpenTemplate(const char *Filename)
{
    const int fd = open(Filename, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxFileBytes) {
        close(fd);
        return nullptr;
    }
    FILE *f = fdopen(fd, "r");
    if (f == nullptr) close(fd);
    return f;
}

}  // namespace

uint8_t ReadImage(const char *Filename, uint16_t *Databuff, long *Numbers)
{
    FILE *f = OpenTemplate(Filename);
    if (f == nullptr) return 0;
    uint8_t result = 1;
    for (int i = 0; i < ROMSize && i < kImageWords; ++i) {
        if (!ReadHexWord(f, &Databuff[i])) {
            result = 0;
            break;
        }
    }
    if (result && Numbers != nullptr) *Numbers = ROMSize + CountRest(f);
    std::fclose(f);
    return result;
}
