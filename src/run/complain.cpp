#include <cstdarg>
#include <cstdio>

#include "run/console.h"

void VComplain(const char *format, va_list args)
{
    // What the console already shows comes first, on a terminal shared by both.
    std::fflush(stdout);
    std::fputs("macstamp: ", stderr);
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
}

void Complain(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    VComplain(format, args);
    va_end(args);
}
