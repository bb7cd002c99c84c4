/*
 * Prints a fixed usage text in which only the version line takes a value, sVersion.
 */
#include "run/help.h"

#include <cstdio>

#include "settings/settings.h"

void PrintHelp()
{
    std::printf("Help: Ethernet SEEProm programming. (C) 2026 the macstamp authors\n");
    std::printf("      Version %s\n", sVersion);
    // Padding puts the colon of each option in column 17, and two tabs then line up the
    // descriptions; a new option needs the same.
    std::printf("        -i <eep>:\t\t update Image from EEP file.\n");
    std::printf("              -d:\t\t dump Image on screen.\n");
    std::printf("          -a <#>:\t\t adapter number to be programmed (1st Adapter is 0.)\n");
    std::printf(" -id xxxx[,yyyy]:\t\t specify the device ID only for xxxx [or yyyy].\n");
    std::printf("    -f xxxx=yyyy:\t\t specify the device ID yyyy to be xxxx.\n");
    std::printf("          -p <#>:\t\t specify the prefix MAC address (6 digits)\n");
    std::printf(" any other than above:\t this help you are looking at.\n");
}
