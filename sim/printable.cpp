#include "sim/printable.h"

#include <cstdio>

namespace sim {

namespace {

void escape(unsigned char c, std::string &out)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\x%02X", c);
    out += buf;
}

}  // namespace

std::string printable(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\r')
            out += "\\r";
        else if (c < 0x20 || c == 0x7F)
            escape(c, out);
        else if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) >= 0x80 &&
                 static_cast<unsigned char>(s[i + 1]) <= 0x9F) {
            // U+0080 to U+009F; some terminals take U+009B as the start of a command.
            escape(c, out);
            escape(static_cast<unsigned char>(s[++i]), out);
        } else
            out += static_cast<char>(c);
    }
    return out;
}

}  // namespace sim
