/*
 * Answers a version request itself; other command lines go to macstamp_main.
 */
#include "run/run.h"
#include "settings/version.h"

int main(int argc, char *argv[])
{
    if (AsksForVersion(argc, argv)) return PrintVersion("macstamp");
    return macstamp_main(argc, argv);
}
