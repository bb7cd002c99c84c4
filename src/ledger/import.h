// Copying rows of another ledger in, the same on every database: the caller
// runs it inside one transaction and supplies the database's own steps.
#pragma once
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ledger/ledger.h"

namespace ledger {

struct ImportSteps {
    // The id here of a row copied in before with that origin, if any.
    std::function<Result<std::optional<int64_t>>(const char *table, const Origin &origin)> copied;
    // What tells the record here_id from another: when it started, where, and its address.
    std::function<Result<std::string>(int64_t here_id)> record_key;
    // The records here that hold the address now, oldest first.
    std::function<Result<std::vector<Record>>(const std::string &mac)> holders;
    // A record as it stands, its blocked_by already an id here.
    std::function<Result<int64_t>(const Record &record, std::optional<int64_t> blocked_by, const Origin &origin)>
        insert_record;
    // A release, with the ids here of its through_record and the records it covers.
    std::function<Result<int64_t>(const Release &release, int64_t through_record, const std::vector<int64_t> &covers,
                                  const Origin &origin)>
        insert_release;
    // An accepted clash between two records here.
    std::function<Status(const std::string &mac, int64_t held, int64_t other)> keep_clash;
};

// Who is copied into whom: identities of the two ledgers.
struct ImportEnds {
    std::string source;
    std::string here;
};

// What tells a record from another, as record_key gives it.
std::string RecordKey(const std::string &started_at, const std::string &station, const std::string &pci_location,
                      const std::string &mac);

Result<CopyCount> ImportRows(const ImportSteps &steps, const ImportEnds &ends, const std::vector<Record> &records,
                             const std::vector<Release> &releases, bool accept_clashes);

}  // namespace ledger
