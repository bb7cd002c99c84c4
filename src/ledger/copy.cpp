#include "ledger/copy.h"

#include <climits>
#include <cstdlib>
#include <memory>

namespace ledger {

std::string SourceName(const std::string &location)
{
    if (location.rfind("postgresql://", 0) == 0 || location.rfind("postgres://", 0) == 0) return Redacted(location);
    const std::string path = location.rfind("sqlite:", 0) == 0 ? location.substr(7) : location;
    // The same file named two ways must be one source.
    std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr), &std::free);
    return "sqlite:" + (real ? std::string(real.get()) : path);
}

Result<CopyCount> CopyLedger(Ledger &from, Ledger &to, const std::string &source)
{
    Result<std::vector<Record>> records = from.List({});
    if (!records) return records.error();
    Result<std::vector<Release>> releases = from.Releases("");
    if (!releases) return releases.error();
    return to.Import(source, *records, *releases);
}

}  // namespace ledger
