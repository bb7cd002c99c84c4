// The C library functions the core calls (defined here without <cstring>,
// whose C++ overloads of strchr would clash), for the UEFI build: strings,
// character classes, numbers, errno. ASCII only, as on the bench console.
#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstddef>
#include <cstdlib>

#include "efi/firmware.h"

namespace {
int error_number = 0;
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

// White space, a sign, a 0x prefix for base 16 (or 0), the digits: as the C
// library's conversions read them. *end is left after the last digit, or at
// text when there is none.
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

extern "C" {

int *__errno_location() { return &error_number; }

void *memcpy(void *dest, const void *src, size_t n)
{
    auto *d = static_cast<unsigned char *>(dest);
    auto *s = static_cast<const unsigned char *>(src);
    while (n-- != 0) *d++ = *s++;
    return dest;
}

void *memmove(void *dest, const void *src, size_t n)
{
    auto *d = static_cast<unsigned char *>(dest);
    auto *s = static_cast<const unsigned char *>(src);
    if (d < s) return memcpy(dest, src, n);
    while (n-- != 0) d[n] = s[n];
    return dest;
}

void *memset(void *dest, int c, size_t n)
{
    auto *d = static_cast<unsigned char *>(dest);
    while (n-- != 0) *d++ = static_cast<unsigned char>(c);
    return dest;
}

int memcmp(const void *a, const void *b, size_t n)
{
    auto *x = static_cast<const unsigned char *>(a);
    auto *y = static_cast<const unsigned char *>(b);
    for (; n != 0; --n, ++x, ++y)
        if (*x != *y) return *x - *y;
    return 0;
}

size_t strlen(const char *s)
{
    size_t n = 0;
    while (s[n] != '\0') ++n;
    return n;
}

char *strcpy(char *dest, const char *src)
{
    memcpy(dest, src, strlen(src) + 1);
    return dest;
}

int strcmp(const char *a, const char *b)
{
    for (; *a != '\0' && *a == *b; ++a, ++b) {}
    return static_cast<unsigned char>(*a) - static_cast<unsigned char>(*b);
}

int strncmp(const char *a, const char *b, size_t n)
{
    for (; n != 0; --n, ++a, ++b) {
        if (*a != *b || *a == '\0') return static_cast<unsigned char>(*a) - static_cast<unsigned char>(*b);
    }
    return 0;
}

char *strchr(const char *s, int c)
{
    for (;; ++s) {
        if (*s == static_cast<char>(c)) return const_cast<char *>(s);
        if (*s == '\0') return nullptr;
    }
}

size_t strspn(const char *s, const char *accept)
{
    size_t n = 0;
    while (s[n] != '\0' && strchr(accept, s[n]) != nullptr) ++n;
    return n;
}

int isspace(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
int isdigit(int c) { return c >= '0' && c <= '9'; }
int isxdigit(int c) { return digit_value(c) < 16; }
int isalpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
int isprint(int c) { return c >= 0x20 && c < 0x7F; }
int toupper(int c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }
int tolower(int c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

long strtol(const char *text, char **end, int base)
{
    const Number n = read_number(text, end, base, static_cast<unsigned long>(LONG_MAX) + 1);
    if (n.overflow || (!n.negative && n.value > LONG_MAX)) {
        errno = ERANGE;
        return n.negative ? LONG_MIN : LONG_MAX;
    }
    return n.negative ? static_cast<long>(0ul - n.value) : static_cast<long>(n.value);
}

unsigned long strtoul(const char *text, char **end, int base)
{
    const Number n = read_number(text, end, base, ULONG_MAX);
    if (n.overflow) {
        errno = ERANGE;
        return ULONG_MAX;
    }
    return n.negative ? 0ul - n.value : n.value;
}

char *strerror(int error)
{
    switch (error) {
    case ENOENT: return const_cast<char *>("No such file or directory");
    case EACCES: return const_cast<char *>("Permission denied");
    case EROFS: return const_cast<char *>("Read-only file system");
    case ENOMEM: return const_cast<char *>("Cannot allocate memory");
    case EBADF: return const_cast<char *>("Bad file descriptor");
    case EMFILE: return const_cast<char *>("Too many open files");
    case ENAMETOOLONG: return const_cast<char *>("File name too long");
    case ENOSPC: return const_cast<char *>("No space left on device");
    default: return const_cast<char *>("Input/output error");
    }
}

// No signals in the firmware: Ctrl-C comes through the shell (src/efi/break.cpp).
__sighandler_t signal(int, __sighandler_t) { return SIG_DFL; }

void abort()
{
    efi::flush_all();
    efi::boot()->Exit(efi::image_handle, EFI_ABORTED, 0, nullptr);
    for (;;) {}
}

}  // extern "C"
