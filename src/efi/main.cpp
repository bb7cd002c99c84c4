// The UEFI application's entry point: the shell's arguments in, the run's
// exit status out, which the shell shows in %lasterror%.
#include "efi/firmware.h"
#include "run/run.h"

extern "C" EFI_STATUS efi_main(EFI_HANDLE image, EFI_SYSTEM_TABLE *table)
{
    efi::start(image, table);
    char **argv = nullptr;
    const int argc = efi::arguments(&argv);
    const int status = macstamp_main(argc, argv);
    efi::flush_all();
    efi::stop_watching_break();
    efi::release_arguments();
    return static_cast<EFI_STATUS>(status);
}
