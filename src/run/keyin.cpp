#include "run/keyin.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

void WaitKey()
{
    termios saved;
    if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0) {
        termios raw = saved;
        // No line editing, no echo, and no signal keys: an interrupt typed
        // here would leave the terminal without echo. Ctrl-C is a key too.
        raw.c_lflag &= ~(ICANON | ECHO | ISIG);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) {
            // Straight from the terminal: a line end left behind by the MAC
            // entry in the input buffer must not count as the key.
            char key;
            while (read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
            }
            tcsetattr(STDIN_FILENO, TCSANOW, &saved);
            return;
        }
    }
    std::getchar();
}
