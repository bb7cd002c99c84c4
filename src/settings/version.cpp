#include "settings/version.h"

#include <cstdio>
#include <cstring>

#include "settings/release.h"

bool AsksForVersion(int argc, char *argv[]) { return argc == 2 && std::strcmp(argv[1], "--version") == 0; }

int PrintVersion(const char *program)
{
    std::printf("%s %s\n", program, MACSTAMP_VERSION);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "%s: cannot write the output\n", program);
        return 1;
    }
    return 0;
}
