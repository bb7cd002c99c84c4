#include "efi/console_text.h"

namespace {
constexpr int kTabStop = 8;
}  // namespace

namespace efi {

int console_chars(unsigned char c, bool console, int *column, char16_t *out)
{
    int n = 0;
    switch (c) {
    case '\n':
        out[n++] = u'\r';
        out[n++] = u'\n';
        *column = 0;
        break;
    case '\r':
        out[n++] = u'\r';
        *column = 0;
        break;
    case '\b':
        out[n++] = u'\b';
        if (*column > 0) --*column;
        break;
    case '\t':
        if (!console) {
            out[n++] = u'\t';
            *column = (*column / kTabStop + 1) * kTabStop;
            break;
        }
        do {
            out[n++] = u' ';
            ++*column;
        } while (*column % kTabStop != 0);
        break;
    default:
        out[n++] = c >= 0x20 && c < 0x7F ? static_cast<char16_t>(c) : u'?';
        ++*column;
        break;
    }
    return n;
}

}  // namespace efi
