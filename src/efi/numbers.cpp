#include "efi/numbers.h"

#include <cerrno>
#include <climits>

namespace {

int digit_value(int c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return 99;
}

struct Number {
    unsigned long value;
    bool negative;
    bool overflow;  // the digits went past limit
};

// White space, a sign, a 0x prefix for base 16 (or 0), the digits. *end is
// left after the last digit, or at text when there is none.
Number read_number(const char *text, char **end, int base, unsigned long limit)
{
    Number n = {0, false, false};
    const char *p = text;
    while (p[0] == ' ' || (p[0] >= '\t' && p[0] <= '\r')) ++p;
    if (*p == '+' || *p == '-') n.negative = *p++ == '-';
    if ((base == 0 || base == 16) && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && digit_value(p[2]) < 16) {
        p += 2;
        base = 16;
    } else if (base == 0) {
        base = p[0] == '0' ? 8 : 10;
    }
    const char *first = p;
    const auto b = static_cast<unsigned long>(base);
    for (int d = digit_value(*p); d < base; d = digit_value(*++p)) {
        const auto digit = static_cast<unsigned long>(d);
        if (n.value > (limit - digit) / b)
            n.overflow = true;
        else
            n.value = n.value * b + digit;
    }
    if (end != nullptr) *end = const_cast<char *>(p == first ? text : p);
    return n;
}

}  // namespace

namespace efi {

long to_long(const char *text, char **end, int base)
{
    const Number n = read_number(text, end, base, static_cast<unsigned long>(LONG_MAX) + 1);
    if (n.overflow || (!n.negative && n.value > LONG_MAX)) {
        errno = ERANGE;
        return n.negative ? LONG_MIN : LONG_MAX;
    }
    return n.negative ? static_cast<long>(0ul - n.value) : static_cast<long>(n.value);
}

unsigned long to_ulong(const char *text, char **end, int base)
{
    const Number n = read_number(text, end, base, ULONG_MAX);
    if (n.overflow) {
        errno = ERANGE;
        return ULONG_MAX;
    }
    return n.negative ? 0ul - n.value : n.value;
}

}  // namespace efi
