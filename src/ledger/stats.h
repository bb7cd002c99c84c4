// What the statistics group their counts by, and the columns each grouping
// shows.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ledger {

enum class StatsKey {
    Hour,  // UTC hour the run started: 2026-12-16T08:00:00Z
    Day,   // UTC day: 2026-12-16
    Station,
    Template,  // path and SHA-256: two columns
    Device,    // vendor and device ID: 8086:1229
    Outcome,   // "open" while the reservation is
};

// hour, day, station, template, device, outcome.
std::optional<StatsKey> StatsKeyFromName(std::string_view name);
// The names the columns of a grouping by these keys have, in order.
std::vector<std::string> StatsColumns(const std::vector<StatsKey> &by);

}  // namespace ledger
