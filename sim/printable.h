// Text from a file or the command line shown in a message: control characters
// in it would act on the operator's terminal (clear it, move the cursor,
// retitle the window), so they are shown escaped instead.
#pragma once
#include <string>
#include <string_view>

namespace sim {

// s with C0 controls, DEL and the UTF-8 C1 controls written as \xNN (\n, \t
// and \r by name, and the backslash as \\).
std::string printable(std::string_view s);

}  // namespace sim
