// The standard streams and files of the UEFI build, behind the stdio calls
// of the core.
#pragma once
#include <cstddef>

namespace efi {

// Console text out: '\n' becomes CR LF; on a console (not a file the shell
// redirected to) a tab becomes blanks to the next multiple of eight columns,
// since the UEFI console defines no tab stops.
enum class Sink : unsigned char { Out, Err };
// 1 when written, 0 when the console or the file behind it failed.
bool write_text(Sink sink, const char *text, size_t len);

// One line of the console into line (capacity cap, '\n' included when the
// line ended): the number of characters, 0 at the end of input or at Ctrl-C.
// Typed keys are echoed, with backspace, when stdin and stdout are the console.
size_t read_line(char *line, size_t cap);

// Waits for one key, not echoed; returns at the end of redirected input or
// at Ctrl-C too.
void wait_key();

// Files of the file system, read only: the open file descriptor's bytes.
// Returns the number read, 0 at the end, -1 on error.
long read_file(int fd, void *buffer, size_t len);

}  // namespace efi
