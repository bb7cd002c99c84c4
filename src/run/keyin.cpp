#include "run/keyin.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "run/signals.h"
#include "seeprom/seeprom.h"

namespace {
// One byte given back; read straight from descriptor 0 otherwise, so that
// no byte sits in a buffer where a wait for input cannot see it.
int givenBack = EOF;
}  // namespace

int ConsoleGetc()
{
    if (givenBack != EOF) {
        const int c = givenBack;
        givenBack = EOF;
        return c;
    }
    for (;;) {
        if (!WaitInput(STDIN_FILENO)) return EOF;
        unsigned char c;
        const ssize_t got = read(STDIN_FILENO, &c, 1);
        if (got == 1) return c;
        if (got == 0 || errno != EINTR) return EOF;
    }
}

void ConsoleUngetc(int c) { givenBack = c; }

void ConsoleInputReset() { givenBack = EOF; }

void WaitKey()
{
    termios saved;
    if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0) {
        termios raw = saved;
        // No line editing, no echo, and no signal keys: Ctrl-C is a key too.
        // A signal from elsewhere (a closed terminal, a supervisor) ends the
        // wait, and the terminal is put back before anything else happens.
        raw.c_lflag &= ~(ICANON | ECHO | ISIG);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) {
            // Straight from the terminal: a line end left behind by the MAC
            // entry must not count as the key.
            char key;
            while (WaitInput(STDIN_FILENO) && read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {}
            tcsetattr(STDIN_FILENO, TCSANOW, &saved);
            return;
        }
    }
    ConsoleGetc();
}
