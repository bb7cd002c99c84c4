// The console texts the command-line tests expect, byte for byte.
#pragma once

namespace texts {

// Compared as a whole, so a changed blank or tab fails the tests. The same text goes with status 0
// for a plain call for help and with 255 when -i or -d was asked for.
inline constexpr const char *kHelp = "Help: Ethernet SEEProm programming. (C) 2026 the macstamp authors\n"
                                     "      Version V0.8\n"
                                     "        -i <eep>:\t\t update Image from EEP file.\n"
                                     "              -d:\t\t dump Image on screen.\n"
                                     "          -a <#>:\t\t adapter number to be programmed (1st Adapter is 0.)\n"
                                     " -id xxxx[,yyyy]:\t\t specify the device ID only for xxxx [or yyyy].\n"
                                     "    -f xxxx=yyyy:\t\t specify the device ID yyyy to be xxxx.\n"
                                     "          -p <#>:\t\t specify the prefix MAC address (6 digits)\n"
                                     " any other than above:\t this help you are looking at.\n";

// Has no line end, unlike the other messages, because on a terminal it is placed by cursor
// position; piped output gets just these 20 characters.
inline constexpr const char *kNoAdapter = "No adapter is found.";
inline constexpr const char *kNotSpecified = "No adapter is specified!\n";
// Expected with status 255 when the -a number is past the last adapter.
inline constexpr const char *kNotFound = "Adapter not found...\n";
inline constexpr const char *kMismatch = "The adapter device ID mismatch\n";

}  // namespace texts
