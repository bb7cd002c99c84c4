#include "text/printable.h"

#include <cstdio>

namespace text {

namespace {

void Escape(unsigned char c, std::string &out)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\x%02X", c);
    out += buf;
}

// The bytes of the control character at s[i]: 1 for a C0 control or DEL, 2
// for U+0080 to U+009F in UTF-8 (some terminals take U+009B as the start of a
// command), 0 for anything else.
size_t ControlLength(std::string_view s, size_t i)
{
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c == 0x7F) return 1;
    if (c == 0xC2 && i + 1 < s.size()) {
        const auto next = static_cast<unsigned char>(s[i + 1]);
        if (next >= 0x80 && next <= 0x9F) return 2;
    }
    return 0;
}

}  // namespace

std::string Printable(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        const size_t control = ControlLength(s, i);
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\r')
            out += "\\r";
        else if (control == 0)
            out += static_cast<char>(c);
        else
            for (size_t k = 0; k < control; ++k) Escape(static_cast<unsigned char>(s[i + k]), out);
        if (control > 1) i += control - 1;
    }
    return out;
}

bool HasControl(std::string_view s)
{
    for (size_t i = 0; i < s.size(); ++i)
        if (ControlLength(s, i) != 0) return true;
    return false;
}

}  // namespace text
