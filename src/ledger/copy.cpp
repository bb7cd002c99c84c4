/*
 * Names a ledger for a copy's report and carries out the copy. CopyLedger reads the source's
 * identity, records and releases completely into memory, and calls Import on the target only once
 * all three reads have succeeded.
 */
#include "ledger/copy.h"

#include <climits>
#include <cstdlib>
#include <memory>

#include "ledger/location.h"

namespace ledger {

std::string SourceName(const std::string &location)
{
    const Location where = ParseLocation(location);
    if (where.kind == Location::Kind::Postgres) return Redacted(location);
    const std::string &path = where.target;
    // The same file named two ways must be one source.
    std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr), &std::free);
    // realpath allocates its result, hence the free; when it fails, as for a missing file, the
    // path stays as given.
    return "sqlite:" + (real ? std::string(real.get()) : path);
}

Result<CopyCount> CopyLedger(Ledger &from, Ledger &to, bool accept_clashes)
{
    Result<std::string> source = from.Identity();
    if (!source) return source.error();
    Result<std::vector<Record>> records = from.List({});
    if (!records) return records.error();
    Result<std::vector<Release>> releases = from.Releases("");
    if (!releases) return releases.error();
    return to.Import(*source, *records, *releases, accept_clashes);
}

}  // namespace ledger
