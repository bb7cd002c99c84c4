/*
 * One table ties each grouping key to its name, and both functions read it, so a name the first
 * accepts is the column name the second gives.
 */
#include "ledger/stats.h"

#include <array>
#include <tuple>

namespace ledger {

namespace {

constexpr std::array<std::tuple<StatsKey, std::string_view>, 6> kKeys{{
    {StatsKey::Hour, "hour"},
    {StatsKey::Day, "day"},
    {StatsKey::Station, "station"},
    {StatsKey::Template, "template"},
    {StatsKey::Device, "device"},
    {StatsKey::Outcome, "outcome"},
}};

}  // namespace

std::optional<StatsKey> StatsKeyFromName(std::string_view name)
{
    for (const auto &[key, n] : kKeys)
        if (n == name) return key;
    return std::nullopt;
}

std::vector<std::string> StatsColumns(const std::vector<StatsKey> &by)
{
    std::vector<std::string> out;
    for (StatsKey key : by) {
        for (const auto &[k, name] : kKeys)
            if (k == key) out.emplace_back(name);
        // A template takes two columns, so {Day, Template} gives day, template, sha256.
        if (key == StatsKey::Template) out.emplace_back("sha256");
    }
    return out;
}

}  // namespace ledger
