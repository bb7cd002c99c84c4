#include "ledger/ledger.h"

namespace ledger {

namespace {

bool StartsWith(std::string_view text, std::string_view head) { return text.substr(0, head.size()) == head; }

}  // namespace

std::string Redacted(std::string_view location)
{
    std::string shown(location);
    const auto scheme = shown.find("://");
    if (scheme == std::string::npos) return shown;
    const auto authority = scheme + 3;
    const auto at = shown.find('@', authority);
    const auto colon = shown.find(':', authority);
    const auto slash = shown.find('/', authority);
    if (at != std::string::npos && colon < at && (slash == std::string::npos || at < slash))
        shown.replace(colon + 1, at - colon - 1, "***");
    for (auto p = shown.find("password="); p != std::string::npos; p = shown.find("password=", p + 1)) {
        const auto from = p + 9;
        const auto to = shown.find('&', from);
        shown.replace(from, (to == std::string::npos ? shown.size() : to) - from, "***");
    }
    return shown;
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
