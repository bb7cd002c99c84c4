#include "ledger/import.h"

namespace ledger {

Result<CopyCount> ImportRows(const ImportSteps &steps, const std::string &source, const std::vector<Record> &records,
                             const std::vector<Release> &releases)
{
    CopyCount count;
    std::map<int64_t, int64_t> here;  // record id in the source -> id here

    // The id here of a source record this copy or an earlier one brought in.
    auto record_here = [&](int64_t source_id, int64_t named_by, const char *what) -> Result<int64_t> {
        if (auto found = here.find(source_id); found != here.end()) return found->second;
        Result<std::optional<int64_t>> copied = steps.copied("records", Origin{source, source_id});
        if (!copied) return copied.error();
        if (!copied.value())
            return Error{std::string(what) + " " + std::to_string(named_by) + " of " + source + " names record " +
                         std::to_string(source_id) + ", which it does not hold; nothing copied"};
        return *copied.value();
    };

    for (const Record &r : records) {
        const Origin origin{source, r.id};
        Result<std::optional<int64_t>> copied = steps.copied("records", origin);
        if (!copied) return copied.error();
        if (copied.value()) {
            here[r.id] = *copied.value();
            ++count.already;
            continue;
        }
        std::optional<int64_t> blocked_by;
        if (r.blocked_by) {
            Result<int64_t> id = record_here(*r.blocked_by, r.id, "record");
            if (!id) return id.error();
            blocked_by = *id;
        }
        Result<int64_t> id = steps.insert_record(r, blocked_by, origin);
        if (!id) return id.error();
        here[r.id] = *id;
        ++count.records;
    }
    for (const Release &rel : releases) {
        const Origin origin{source, rel.id};
        Result<std::optional<int64_t>> copied = steps.copied("releases", origin);
        if (!copied) return copied.error();
        if (copied.value()) {
            ++count.already;
            continue;
        }
        Result<int64_t> through = record_here(rel.through_record, rel.id, "release");
        if (!through) return through.error();
        Result<int64_t> id = steps.insert_release(rel, *through, origin);
        if (!id) return id.error();
        ++count.releases;
    }
    return count;
}

}  // namespace ledger
