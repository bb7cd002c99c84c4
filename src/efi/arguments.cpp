#include "efi/firmware.h"

namespace {
char **vector = nullptr;
int count = 0;
}  // namespace

namespace efi {

// Options, numbers and file names of this tool are ASCII; anything else
// becomes '?', which no option matches.
int arguments(char ***argv)
{
    static char *none[] = {const_cast<char *>("macstamp"), nullptr};
    *argv = none;
    if (parameters == nullptr || parameters->Argc == 0) return 1;
    const UINTN argc = parameters->Argc;
    if (boot()->AllocatePool(EfiLoaderData, (argc + 1) * sizeof(char *), reinterpret_cast<void **>(&vector)) !=
        EFI_SUCCESS) {
        vector = nullptr;
        return 1;
    }
    for (UINTN i = 0; i < argc; ++i) {
        const CHAR16 *wide = parameters->Argv[i];
        UINTN len = 0;
        while (wide[len] != 0) ++len;
        char *text = nullptr;
        if (boot()->AllocatePool(EfiLoaderData, len + 1, reinterpret_cast<void **>(&text)) != EFI_SUCCESS) {
            count = static_cast<int>(i);
            release_arguments();
            return 1;
        }
        for (UINTN k = 0; k < len; ++k) text[k] = wide[k] < 0x80 ? static_cast<char>(wide[k]) : '?';
        text[len] = '\0';
        vector[i] = text;
    }
    vector[argc] = nullptr;
    count = static_cast<int>(argc);
    *argv = vector;
    return count;
}

// The pool outlives the image: what it took goes back before it returns.
void release_arguments()
{
    if (vector == nullptr) return;
    for (int i = 0; i < count; ++i) boot()->FreePool(vector[i]);
    boot()->FreePool(vector);
    vector = nullptr;
    count = 0;
}

}  // namespace efi
