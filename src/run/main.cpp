#include <cstdio>

#include "adapter/adapter.h"
#include "hw/hw.h"
#include "run/access.h"
#include "run/console.h"
#include "run/help.h"
#include "run/options.h"
#include "run/run.h"
#include "seeprom/seeprom.h"

namespace {

int Finish(int status)
{
    std::fflush(stdout);
    return status;
}

}  // namespace

int macstamp_main(int argc, char *argv[])
{
    for (auto &entry : Adapter) entry[0] = 0;
    RunSettings run;
    ParseResult parsed = ParseOptions(argc, argv, run);
    if (parsed == ParseResult::Help) {
        PrintHelp();
        return Finish(kExitOk);
    }
    if (parsed == ParseResult::Refused) return Finish(kExitNoAdapter);

    if (!OpenMachine()) return Finish(kExitNoAdapter);
    GetBase();
    if (Adapter[0][0] == 0) {
        ClearScreen();
        GotoXY(31, 5);
        std::printf("No adapter is found.");
        return Finish(kExitOk);
    }
    EEPORT = Adapter[0][0];
    NIC_Type = Adapter[0][1];

    if (run.a_inx[0] == '\0') {
        std::printf("No adapter is specified!\n");
        return Finish(kExitNoAdapter);
    }
    if (!SetAdapter(run.a_inx) || !ClaimAdapter()) return Finish(kExitNoAdapter);

    GetEEPROMSize();
    // Programming comes before the dump whatever the order on the command
    // line, so a dump after -i shows what was written.
    int status = kExitOk;
    if (run.xFunc && !Update(run.eepfile)) status = kExitFailed;
    if (run.xDump && !DumpScreen()) status = kExitFailed;
    if (run.xFunc) ShowBoundDriver();
    return Finish(status);
}
