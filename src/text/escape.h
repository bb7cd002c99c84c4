// The one escaping rule, in a form the core can use with its fixed buffers
// (and macstamp.efi, which has no C++ library): control characters written as
// \xNN (\n, \t and \r by name, the backslash as \\), so text from a file, the
// command line or the ledger can neither drive a terminal nor forge a line.
#pragma once
#include <cstddef>

namespace text {

// The bytes of the control character at s[i] of n: 1 for a C0 control or DEL,
// 2 for U+0080 to U+009F in UTF-8 (some terminals take U+009B as the start of
// a command), 0 for anything else.
size_t ControlLength(const char *s, size_t n, size_t i);

// True when s (n bytes) holds a character EscapeInto writes as \xNN, \n,
// \t or \r (the backslash alone is not one).
bool HasControlBytes(const char *s, size_t n);

// s (n bytes) escaped into out, which holds cap bytes with the terminator;
// what does not fit is left out, never half an escape. The length written.
size_t EscapeInto(const char *s, size_t n, char *out, size_t cap);

}  // namespace text
