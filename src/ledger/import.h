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

// Where a copied row came from.
struct Origin {
    std::string source;
    int64_t source_id = 0;
};

struct ImportSteps {
    // The id here of a row copied from origin before, if any.
    std::function<Result<std::optional<int64_t>>(const char *table, const Origin &origin)> copied;
    // A record as it stands, its blocked_by already an id here.
    std::function<Result<int64_t>(const Record &record, std::optional<int64_t> blocked_by, const Origin &origin)>
        insert_record;
    std::function<Result<int64_t>(const Release &release, int64_t through_record, const Origin &origin)> insert_release;
};

Result<CopyCount> ImportRows(const ImportSteps &steps, const std::string &source, const std::vector<Record> &records,
                             const std::vector<Release> &releases);

}  // namespace ledger
