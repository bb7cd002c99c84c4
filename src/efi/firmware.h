// The firmware as the UEFI build of macstamp sees it: the system table, this
// image, and the shell that started it. Everything under src/efi stands in
// for the C library that the core calls.
#pragma once
#include <cstdint>

extern "C" {
#include <efi.h>
}

namespace efi {

extern EFI_SYSTEM_TABLE *system_table;
extern EFI_HANDLE image_handle;
// The shell's protocol and this run's parameters; nullptr when the image was
// started some other way (a boot option), with no arguments then.
extern EFI_SHELL_PROTOCOL *shell;
extern EFI_SHELL_PARAMETERS_PROTOCOL *parameters;

// Finds the shell and its parameters for this image.
void start(EFI_HANDLE image, EFI_SYSTEM_TABLE *table);

inline EFI_BOOT_SERVICES *boot() { return system_table->BootServices; }

// True when the shell handle is the console rather than a file the shell
// redirected it to (a console has no file information).
bool is_console(SHELL_FILE_HANDLE handle);

// Ctrl-C. The shell signals its break event when the operator presses it;
// a timer looks at that event and calls on_break once, as a signal handler
// would be called. The console reader calls note_break for a Ctrl-C key it
// reads itself.
void watch_break(void (*on_break)());
void stop_watching_break();
void note_break();
// True once Ctrl-C was seen.
bool break_seen();

// Writes that are left in the output buffers, before the image returns.
void flush_all();

// The argument vector of this run, as ASCII ('?' for anything else).
// Returns argc; argv stays valid until the image returns.
int arguments(char ***argv);
void release_arguments();

}  // namespace efi
