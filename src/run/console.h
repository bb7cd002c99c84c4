// The operator's console: standard output, which may be a terminal or a pipe.
#pragma once
#include <cstdarg>

// True when standard output is a terminal that understands cursor control.
bool ConsoleIsTerminal();
// Clear the screen, leaving the cursor where it is; nothing when not a terminal.
void ClearScreen();
// Put the cursor at a column and row counted from 1 at the top-left corner;
// nothing when not a terminal.
void GotoXY(int column, int row);

// One line on standard error, prefixed with "macstamp: ".
void Complain(const char *format, ...) __attribute__((format(printf, 1, 2)));
void VComplain(const char *format, va_list args);
