#include "ledger/ledger.h"

namespace ledger {

namespace {

bool StartsWith(std::string_view text, std::string_view head) { return text.substr(0, head.size()) == head; }

}  // namespace

Result<std::unique_ptr<Ledger>> OpenLedger(std::string_view location, OpenMode mode)
{
    if (StartsWith(location, "postgresql://") || StartsWith(location, "postgres://"))
        return OpenPostgresLedger(std::string(location), mode);
    std::string_view path = StartsWith(location, "sqlite:") ? location.substr(7) : location;
    if (path.empty()) return Error{"no database file named"};
    return OpenSqliteLedger(std::string(path), mode);
}

}  // namespace ledger
