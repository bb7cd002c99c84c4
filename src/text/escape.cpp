#include "text/escape.h"

namespace text {

size_t ControlLength(const char *s, size_t n, size_t i)
{
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c == 0x7F) return 1;
    if (c == 0xC2 && i + 1 < n) {
        const auto next = static_cast<unsigned char>(s[i + 1]);
        if (next >= 0x80 && next <= 0x9F) return 2;
    }
    return 0;
}

bool HasControlBytes(const char *s, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (ControlLength(s, n, i) != 0) return true;
    return false;
}

size_t EscapeInto(const char *s, size_t n, char *out, size_t cap)
{
    static const char kHex[] = "0123456789ABCDEF";
    if (cap == 0) return 0;
    size_t len = 0;
    for (size_t i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        const size_t control = ControlLength(s, n, i);
        char piece[8];
        size_t m = 0;
        if (c == '\\' || c == '\n' || c == '\t' || c == '\r') {
            piece[m++] = '\\';
            piece[m++] = c == '\\' ? '\\' : c == '\n' ? 'n' : c == '\t' ? 't' : 'r';
        } else if (control == 0) {
            piece[m++] = static_cast<char>(c);
        } else {
            for (size_t k = 0; k < control; ++k) {
                const auto b = static_cast<unsigned char>(s[i + k]);
                piece[m++] = '\\';
                piece[m++] = 'x';
                piece[m++] = kHex[b >> 4];
                piece[m++] = kHex[b & 0xF];
            }
            i += control - 1;
        }
        if (len + m >= cap) break;
        for (size_t k = 0; k < m; ++k) out[len++] = piece[k];
    }
    out[len] = '\0';
    return len;
}

}  // namespace text
