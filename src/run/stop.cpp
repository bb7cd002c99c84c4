// The report and the status of a stopped run, whatever stopped it.
#include <cstdarg>
#include <cstdio>

#include "run/console.h"
#include "run/signals.h"
#include "seeprom/seeprom.h"

namespace {
bool stopReported = false;
}  // namespace

void ReportStop(const char *format, ...)
{
    if (stopReported) return;
    stopReported = true;
    std::fflush(stdout);
    va_list args;
    va_start(args, format);
    VComplain(format, args);
    va_end(args);
}

int StopStatus() { return 128 + StopSignal; }

int StopOutcome(int status)
{
    if (StopSignal == 0) return status;
    ReportStop("interrupted");
    return StopStatus();
}

void ResetStop()
{
    StopSignal = 0;
    ResetStopCount();
    stopReported = false;
}
