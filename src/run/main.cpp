#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "adapter/adapter.h"
#include "adapter/places.h"
#include "hw/hw.h"
#include "run/access.h"
#include "run/console.h"
#include "run/help.h"
#include "run/survey.h"
#include "run/ledger_hooks.h"
#include "run/options.h"
#include "run/run.h"
#include "run/signals.h"
#include "seeprom/seeprom.h"

namespace {

// A dump sent to a full disk or a closed pipe is no dump: the run that could
// not write its output has failed, whatever it did to the board.
int Finish(int status)
{
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    if (!flushed || std::ferror(stdout)) {
        const int err = errno;
        Complain("cannot write the output: %s", err != 0 ? std::strerror(err) : "write error");
        if (status == kExitOk) status = kExitFailed;
        std::clearerr(stdout);
    }
    return status;
}

}  // namespace

int macstamp_main(int argc, char *argv[])
{
    // A reader that goes away (| head) must not kill a run half-way through
    // programming; the failed write is reported where the run ends.
    std::signal(SIGPIPE, SIG_IGN);
    for (auto &entry : Adapter) entry[0] = 0;
    RunSettings run;
    ParseResult parsed = ParseOptions(argc, argv, run);
    if (parsed == ParseResult::Help) {
        PrintHelp();
        return Finish(AsksToProgramOrDump(argc, argv) ? kExitNoAdapter : kExitOk);
    }
    if (parsed == ParseResult::Refused || !LedgerOptionsUsable()) return Finish(kExitNoAdapter);
    CatchStopSignals();

    if (!OpenMachine()) return Finish(kExitNoAdapter);
    GetBase();
    if (run.xList) return Finish(ListAdapters());
    // An entry that cannot be driven keeps its number but does not count as
    // an adapter found.
    if (!AnyAdapterUsable()) {
        ClearScreen();
        GotoXY(31, 5);
        std::printf("No adapter is found.");
        return Finish(run.xFunc || run.xDump ? kExitFailed : kExitOk);
    }
    MakeEntryCurrent(0);

    if (run.a_inx[0] == '\0') {
        std::printf("No adapter is specified!\n");
        return Finish(kExitNoAdapter);
    }
    if (!SetAdapter(run.a_inx) || !ClaimAdapter()) return Finish(kExitNoAdapter);

    HoldJobStop();
    GetEEPROMSize();
    ReleaseJobStop();
    // Clocked as a Microwire part, an SPI part would take the instructions
    // as garbage, or as writes.
    if (EEPROM_Spi) {
        const AdapterPlace &p = AdapterPlaces[LanNum];
        Complain("adapter %d (%02x:%02x.%x) has an SPI EEPROM; only Microwire parts can be programmed", LanNum, p.bus,
                 p.device, p.function);
        return Finish(kExitNoAdapter);
    }
    // A ledger that cannot record the run stops it before the operator scans.
    if (run.xFunc && !LedgerOpen(run.eepfile)) return Finish(StopOutcome(kExitFailed));
    // Programming comes before the dump whatever the order on the command
    // line, so a dump after -i shows what was written.
    int status = kExitOk;
    if (run.xSave && SaveImage(run.saveFile) != kExitOk) status = kExitFailed;
    if (run.xCheck && StopSignal == 0 && CheckAdapter() != kExitOk) status = kExitFailed;
    if (run.xFunc && !Update(run.eepfile)) status = kExitFailed;
    if (run.xDump && StopSignal == 0 && !DumpScreen()) status = kExitFailed;
    if (run.xFunc) ShowBoundDriver();
    // The record keeps the status the process returns, so everything that
    // can still change it (the output, a stop) comes before the record is
    // closed.
    status = StopOutcome(Finish(status));
    return LedgerFinish(status);
}
