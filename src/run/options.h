// The command line.
#pragma once
#include <cstdint>

#include "settings/settings.h"

// The settings that only the run sequence reads; the others are program-wide
// (settings/settings.h).
struct RunSettings {
    uint8_t xFunc;
    char eepfile[kEepfileCap];
    uint8_t xDump;
    char a_inx[kAdapterNumCap];
    // --list, --check and --save FILE: the read-only runs.
    uint8_t xList;
    uint8_t xCheck;
    uint8_t xSave;
    char saveFile[kEepfileCap];
};

enum class ParseResult : uint8_t {
    Run,      // every argument was an option with an acceptable value
    Help,     // no argument, or one that is no option: show the help text
    Refused,  // a value missing or unusable; already said on stderr
};

// Reads the arguments left to right into run and the program-wide settings;
// the first problem found decides the result.
[[nodiscard]] ParseResult ParseOptions(int argc, char *argv[], RunSettings &run);

// True when any argument is -i or -d. A command line that asked for a board
// to be programmed or dumped and got the help text instead has failed, so a
// script does not take it for a finished board.
bool AsksToProgramOrDump(int argc, char *argv[]);
