// Text from a file, the command line or the ledger shown on a terminal:
// control characters in it would act on the operator's terminal (clear it,
// move the cursor, retitle the window, forge a line), so they are shown
// escaped instead. One rule for every program of the project.
#pragma once
#include <string>
#include <string_view>

namespace text {

// s with C0 controls, DEL and the UTF-8 C1 controls written as \xNN (\n, \t
// and \r by name, and the backslash as \\).
std::string Printable(std::string_view s);

// True when s holds a character Printable would write as \xNN, \n, \t or \r
// (the backslash alone is not one).
bool HasControl(std::string_view s);

}  // namespace text
