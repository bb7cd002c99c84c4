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
