#include "ledger/ledger.h"

#include <cstring>

namespace ledger {

namespace {

bool StartsWith(std::string_view text, std::string_view head) { return text.substr(0, head.size()) == head; }

}  // namespace

std::string Redacted(std::string_view location)
{
    std::string out(location);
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

Result<std::unique_ptr<Ledger>> OpenLedger(std::string_view location, OpenMode mode)
{
    if (StartsWith(location, "postgresql://") || StartsWith(location, "postgres://"))
        return OpenPostgresLedger(std::string(location), mode);
    std::string_view path = StartsWith(location, "sqlite:") ? location.substr(7) : location;
    if (path.empty()) return Error{"no database file named"};
    return OpenSqliteLedger(std::string(path), mode);
}

}  // namespace ledger
