#include "run/console.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>

#include "text/printable.h"

bool ConsoleIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

void ClearScreen()
{
    if (ConsoleIsTerminal()) std::fputs("\x1b[2J", stdout);
}

void GotoXY(int column, int row)
{
    if (ConsoleIsTerminal()) std::printf("\x1b[%d;%dH", row, column);
}

void VComplain(const char *format, va_list args)
{
    // What the console already shows comes first, on a terminal shared by both.
    std::fflush(stdout);
    // A station name, a path or a server's text inside the message comes from
    // elsewhere: escaped, it can neither drive the terminal nor forge a line.
    char message[4096];
    std::vsnprintf(message, sizeof message, format, args);
    std::fprintf(stderr, "macstamp: %s\n", text::Printable(message).c_str());
}

void Complain(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    VComplain(format, args);
    va_end(args);
}
