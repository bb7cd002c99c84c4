// The rule of a reservation, the same on every database: the caller runs it
// inside the transaction that makes check and reservation one step.
#pragma once
#include <optional>
#include <string>

#include "ledger/ledger.h"
#include "ledger/text.h"

namespace ledger {

// holder_of(mac) -> Result<std::optional<Record>>: the record holding mac.
// insert(facts, mac, const Closing *, std::optional<int64_t> blocked_by) ->
// Result<int64_t>: the new record's id.
template <class HolderOf, class Insert>
Result<Reservation> DecideReservation(const RunFacts &facts, const std::string &mac, const std::string &held_mac,
                                      HolderOf holder_of, Insert insert)
{
    Reservation out;
    // The board already holds the address: programming it again is a repair.
    if (held_mac != mac) {
        Result<std::optional<Record>> holder = holder_of(mac);
        if (!holder) return holder.error();
        out.blocked_by = std::move(holder.value());
    }
    Closing refused;
    if (out.blocked_by) {
        refused.ended_at = UtcNow();
        refused.outcome = Outcome::Refused;
    }
    Result<int64_t> id = insert(facts, mac, out.blocked_by ? &refused : nullptr,
                                out.blocked_by ? std::optional<int64_t>{out.blocked_by->id} : std::nullopt);
    if (!id) return id.error();
    out.record_id = *id;
    return out;
}

}  // namespace ledger
