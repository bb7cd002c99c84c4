#include "run/console.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>

bool ConsoleIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

void ClearScreen()
{
    if (ConsoleIsTerminal()) std::fputs("\x1b[2J", stdout);
}

void GotoXY(int column, int row)
{
    if (ConsoleIsTerminal()) std::printf("\x1b[%d;%dH", row, column);
}

void Complain(const char *format, ...)
{
    // What the console already shows comes first, on a terminal shared by both.
    std::fflush(stdout);
    std::fputs("macstamp: ", stderr);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
}
