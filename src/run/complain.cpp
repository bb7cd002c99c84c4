#include <cstdarg>
#include <cstdio>

#include "run/console.h"
#include "text/escape.h"

void VComplain(const char *format, va_list args)
{
    // What the console already shows comes first, on a terminal shared by both.
    std::fflush(stdout);
    // A station name, a path or a server's text inside the message comes from
    // elsewhere: escaped, it can neither drive the terminal nor forge a line.
    char message[4096];
    char shown[4096];
    const int n = std::vsnprintf(message, sizeof message, format, args);
    const size_t len = n < 0 ? 0 : (static_cast<size_t>(n) < sizeof message ? n : sizeof message - 1);
    text::EscapeInto(message, len, shown, sizeof shown);
    std::fprintf(stderr, "macstamp: %s\n", shown);
}

void Complain(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    VComplain(format, args);
    va_end(args);
}
