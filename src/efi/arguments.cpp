#include "efi/firmware.h"

namespace efi {

// Options, numbers and file names of this tool are ASCII; anything else
// becomes '?', which no option matches.
int arguments(char ***argv)
{
    static char *none[] = {const_cast<char *>("macstamp"), nullptr};
    *argv = none;
    if (parameters == nullptr || parameters->Argc == 0) return 1;
    const UINTN argc = parameters->Argc;
    char **vector = nullptr;
    if (boot()->AllocatePool(EfiLoaderData, (argc + 1) * sizeof(char *), reinterpret_cast<void **>(&vector)) !=
        EFI_SUCCESS)
        return 1;
    for (UINTN i = 0; i < argc; ++i) {
        const CHAR16 *wide = parameters->Argv[i];
        UINTN len = 0;
        while (wide[len] != 0) ++len;
        char *text = nullptr;
        if (boot()->AllocatePool(EfiLoaderData, len + 1, reinterpret_cast<void **>(&text)) != EFI_SUCCESS) return 1;
        for (UINTN k = 0; k < len; ++k) text[k] = wide[k] < 0x80 ? static_cast<char>(wide[k]) : '?';
        text[len] = '\0';
        vector[i] = text;
    }
    vector[argc] = nullptr;
    *argv = vector;
    return static_cast<int>(argc);
}

}  // namespace efi
