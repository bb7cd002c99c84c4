#include "run/keyin.h"

#include <cstdio>

#include "efi/streams.h"

// The firmware's console line ends at Ctrl-C (src/efi/console.cpp), so the
// C library's buffered read is as good as a wait here.
int ConsoleGetc() { return std::getchar(); }

void ConsoleUngetc(int c) { std::ungetc(c, stdin); }

void ConsoleInputReset() {}

// Straight from the keyboard: a line end left by the MAC entry must not
// count as the key.
void WaitKey()
{
    std::fflush(stdout);
    efi::wait_key();
}
