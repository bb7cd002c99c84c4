// Numbers in text, read as the C library's strtol and strtoul read them; the
// UEFI build's strtol and strtoul are these.
#pragma once

namespace efi {
long to_long(const char *text, char **end, int base);
unsigned long to_ulong(const char *text, char **end, int base);
}  // namespace efi
