#include "text/printable.h"

#include "text/escape.h"

namespace text {

std::string Printable(std::string_view s)
{
    // Four bytes at most for each byte in, and the terminator.
    std::string out(4 * s.size() + 1, '\0');
    out.resize(EscapeInto(s.data(), s.size(), out.data(), out.size()));
    return out;
}

bool HasControl(std::string_view s) { return HasControlBytes(s.data(), s.size()); }

}  // namespace text
