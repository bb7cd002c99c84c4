// The C library functions the core calls (defined here without <cstring>,
// whose C++ overloads of strchr would clash), for the UEFI build: strings,
// character classes, numbers, errno. ASCII only, as on the bench console.
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdlib>

#include "efi/firmware.h"
#include "efi/numbers.h"

namespace {
int error_number = 0;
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
int isxdigit(int c) { return isdigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
int isalpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
int isprint(int c) { return c >= 0x20 && c < 0x7F; }
int toupper(int c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }
int tolower(int c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

long strtol(const char *text, char **end, int base) { return efi::to_long(text, end, base); }

unsigned long strtoul(const char *text, char **end, int base) { return efi::to_ulong(text, end, base); }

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
