#include "ledger/redact.h"

#include <cstring>
#include <string_view>

namespace ledger {

std::string Redacted(const std::string &location)
{
    std::string out = location;
    const std::string_view scheme_end = "://";
    const size_t start = out.find(scheme_end);
    if (start != std::string::npos) {
        // postgresql://user:secret@host/... : the secret sits between the
        // first ':' of the authority and its '@'.
        const size_t authority = start + scheme_end.size();
        const size_t end = out.find_first_of("/?", authority);
        // The last '@' ends the credentials, even when the secret holds one.
        const size_t at = out.rfind('@', end == std::string::npos ? std::string::npos : end - 1);
        if (at != std::string::npos && at >= authority) {
            const size_t colon = out.find(':', authority);
            if (colon != std::string::npos && colon < at) out.replace(colon + 1, at - colon - 1, "***");
        }
    }
    // password=... as a URI query parameter or a key=value pair.
    for (const char *key : {"password="}) {
        size_t at = 0;
        while ((at = out.find(key, at)) != std::string::npos) {
            const bool starts = at == 0 || out[at - 1] == '?' || out[at - 1] == '&' || out[at - 1] == ' ';
            const size_t value = at + std::strlen(key);
            if (!starts) {
                at = value;
                continue;
            }
            const size_t end = out.find_first_of("& ", value);
            out.replace(value, (end == std::string::npos ? out.size() : end) - value, "***");
            at = value + 3;
        }
    }
    return out;
}

}  // namespace ledger
