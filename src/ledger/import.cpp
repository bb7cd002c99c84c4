#include "ledger/import.h"

#include <algorithm>

#include "ledger/text.h"

namespace ledger {

namespace {

// Where a row of the source was first made: its own origin when the source
// had it by a copy, or the source itself.
Origin OriginOf(const std::optional<Origin> &origin, const ImportEnds &ends, int64_t id)
{
    return origin ? *origin : Origin{ends.source, id};
}

// Every address the record put on its board; a record from a ledger that
// kept one address has that one.
Addresses AddressesOf(const Record &r) { return !r.macs.empty() || r.mac.empty() ? r.macs : Addresses{r.mac}; }

// The run began on a board that presented the address already: a repair of
// the board that has it, as the guard lets through, not a second board.
bool Repair(const Record &r)
{
    const std::optional<std::vector<uint16_t>> words = ImageWords(r.facts.previous_image);
    return !r.mac.empty() && words && words->size() >= kLandedWords && MacOfWords(words->data()) == r.mac;
}

// The record still holds mac after the copy: it landed (or is open) and no
// release of the source lets it go.
bool Holds(const Record &r, const std::string &mac, const std::vector<Release> &releases)
{
    if (r.closing && !r.Landed()) return false;
    return std::none_of(releases.begin(), releases.end(), [&](const Release &rel) {
        return rel.mac == mac && std::find(rel.covers.begin(), rel.covers.end(), r.id) != rel.covers.end();
    });
}

}  // namespace

std::string RecordKey(const std::string &started_at, const std::string &station, const std::string &pci_location,
                      const std::string &mac)
{
    return started_at + "\n" + station + "\n" + pci_location + "\n" + mac;
}

Result<CopyCount> ImportRows(const ImportSteps &steps, const ImportEnds &ends, const std::vector<Record> &records,
                             const std::vector<Release> &releases, bool accept_clashes)
{
    CopyCount count;
    std::map<int64_t, int64_t> here;  // record id in the source -> id here

    // The id here of a source record this copy or an earlier one brought in.
    auto record_here = [&](int64_t source_id, int64_t named_by, const char *what) -> Result<int64_t> {
        if (auto found = here.find(source_id); found != here.end()) return found->second;
        return Error{std::string(what) + " " + std::to_string(named_by) + " of the source names record " +
                     std::to_string(source_id) + ", which it does not hold"};
    };
    // The id here of a row with that origin, when it is here already.
    auto found_here = [&](const char *table, const Origin &origin) -> Result<std::optional<int64_t>> {
        if (origin.source == ends.here) return std::optional<int64_t>{origin.source_id};
        return steps.copied(table, origin);
    };

    // A release the copy brings lets go the record here_id, copied before.
    auto released_by_copy = [&](int64_t here_id, const std::string &mac) {
        return std::any_of(releases.begin(), releases.end(), [&](const Release &rel) {
            return rel.mac == mac && std::any_of(rel.covers.begin(), rel.covers.end(), [&](int64_t covered) {
                       auto found = here.find(covered);
                       return found != here.end() && found->second == here_id;
                   });
        });
    };

    // A record found here by its origin must be that record: two ledgers
    // with one identity (a file copied instead of made anew) are not merged
    // by guesswork.
    auto same_record = [&](const Record &r, int64_t here_id) -> Status {
        Result<std::string> key = steps.record_key(here_id);
        if (!key) return key.error();
        if (*key == RecordKey(r.facts.started_at, r.facts.station, r.facts.pci_location, r.mac)) return Ok();
        return Error{"record " + std::to_string(r.id) + " of the source is not the record " + std::to_string(here_id) +
                     " here that has its origin: the two ledgers share one identity"
                     " (a ledger file copied rather than made anew?)"};
    };

    // What is new, and what it would put on a second board, before any write.
    std::vector<const Record *> fresh;
    for (const Record &r : records) {
        Result<std::optional<int64_t>> found = found_here("records", OriginOf(r.origin, ends, r.id));
        if (!found) return found.error();
        if (found.value()) {
            if (Status same = same_record(r, *found.value()); !same) return same.error();
            here[r.id] = *found.value();
            ++count.already;
            continue;
        }
        fresh.push_back(&r);
        if (Repair(r)) continue;
        for (const std::string &mac : AddressesOf(r)) {
            if (!Holds(r, mac, releases)) continue;
            // A repair there proves only that its board had the address:
            // the board that first got it there is the one to compare.
            Result<std::vector<Record>> holders = steps.holders(mac);
            if (!holders) return holders.error();
            auto first = std::find_if(holders->begin(), holders->end(),
                                      [&](const Record &h) { return !Repair(h) && !released_by_copy(h.id, mac); });
            if (first != holders->end()) count.clashes.push_back(Clash{mac, *first, r});
        }
    }
    if (!count.clashes.empty() && !accept_clashes) {
        count.already = 0;
        return count;
    }

    for (const Record *r : fresh) {
        std::optional<int64_t> blocked_by;
        if (r->blocked_by) {
            Result<int64_t> id = record_here(*r->blocked_by, r->id, "record");
            if (!id) return id.error();
            blocked_by = *id;
        }
        Result<int64_t> id = steps.insert_record(*r, blocked_by, OriginOf(r->origin, ends, r->id));
        if (!id) return id.error();
        here[r->id] = *id;
        ++count.records;
    }
    for (const Release &rel : releases) {
        const Origin origin = OriginOf(rel.origin, ends, rel.id);
        Result<std::optional<int64_t>> found = found_here("releases", origin);
        if (!found) return found.error();
        if (found.value()) {
            ++count.already;
            continue;
        }
        Result<int64_t> through = record_here(rel.through_record, rel.id, "release");
        if (!through) return through.error();
        std::vector<int64_t> covers;
        for (int64_t covered : rel.covers) {
            Result<int64_t> id = record_here(covered, rel.id, "release");
            if (!id) return id.error();
            covers.push_back(*id);
        }
        Result<int64_t> id = steps.insert_release(rel, *through, covers, origin);
        if (!id) return id.error();
        ++count.releases;
    }
    for (const Clash &c : count.clashes)
        if (Status kept = steps.keep_clash(c.mac, c.held.id, here[c.other.id]); !kept) return kept.error();
    count.written = true;
    return count;
}

}  // namespace ledger
