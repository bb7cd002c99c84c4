#include "hw/linux/lockdown.h"

#include <fstream>
#include <sstream>

namespace hwlinux {
std::optional<std::string> lockdown_level(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    const std::string s = text.str();
    const auto open = s.find('[');
    const auto close = s.find(']', open == std::string::npos ? 0 : open);
    if (open == std::string::npos || close == std::string::npos || close == open + 1) return std::nullopt;
    return s.substr(open + 1, close - open - 1);
}
}  // namespace hwlinux
