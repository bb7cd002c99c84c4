// The tool's text as the firmware's OutputString wants it.
#pragma once

namespace efi {

// The most characters one byte of text can become (a tab at column 0).
constexpr int kMaxCharsPerByte = 8;

// Writes the characters for byte c to out (room for kMaxCharsPerByte) and
// returns how many; column is the cursor's, kept across calls. '\n' becomes
// CR LF. On a console (not a file the shell redirected to) a tab becomes
// blanks to the next multiple of eight columns: the UEFI console has no tab
// stops. CR and backspace pass; any other control byte, and anything beyond
// ASCII, becomes '?'.
int console_chars(unsigned char c, bool console, int *column, char16_t *out);

}  // namespace efi
