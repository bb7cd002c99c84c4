// --save writes a new file beside the shell's own, which the firmware's file
// protocol allows, but the UEFI build keeps to reading: a file half-written
// when the PC is switched off is not something a bench should find later.
#include "run/console.h"
#include "run/survey.h"
#include "run/run.h"

int SaveImage(const char *)
{
    Complain("--save: not available in the UEFI build: dump the part with -d, or boot the bench image");
    return kExitNoAdapter;
}
