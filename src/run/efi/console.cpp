// The operator's console in the UEFI build: the firmware's text output. On a
// file the shell redirected to, clearing and positioning do nothing.
#include "run/console.h"

#include <cstdio>

#include "efi/firmware.h"

bool ConsoleIsTerminal() { return efi::parameters == nullptr || efi::is_console(efi::parameters->StdOut); }

void ClearScreen()
{
    std::fflush(stdout);
    EFI_SIMPLE_TEXT_OUT_PROTOCOL *out = efi::system_table->ConOut;
    out->ClearScreen(out);
}

void GotoXY(int column, int row)
{
    std::fflush(stdout);
    EFI_SIMPLE_TEXT_OUT_PROTOCOL *out = efi::system_table->ConOut;
    out->SetCursorPosition(out, static_cast<UINTN>(column - 1), static_cast<UINTN>(row - 1));
}
