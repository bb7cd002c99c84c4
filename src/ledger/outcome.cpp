#include <array>
#include <string>
#include <tuple>

#include "ledger/record.h"

namespace ledger {

namespace {

constexpr std::array<std::tuple<Outcome, std::string_view, OutcomeClass>, 7> kOutcomes{{
    {Outcome::Programmed, "programmed", OutcomeClass::Programmed},
    {Outcome::WriteFailed, "write_failed", OutcomeClass::Failed},
    {Outcome::VerifyFailed, "verify_failed", OutcomeClass::Failed},
    {Outcome::Interrupted, "interrupted", OutcomeClass::Failed},
    {Outcome::FileError, "file_error", OutcomeClass::Failed},
    {Outcome::EntryEnded, "entry_ended", OutcomeClass::NotCounted},
    {Outcome::Refused, "refused", OutcomeClass::Refused},
}};

}  // namespace

std::string_view OutcomeName(Outcome outcome)
{
    for (const auto &[o, name, kind] : kOutcomes)
        if (o == outcome) return name;
    return "unknown";
}

std::optional<Outcome> OutcomeFromName(std::string_view name)
{
    for (const auto &[o, n, kind] : kOutcomes)
        if (n == name) return o;
    return std::nullopt;
}

OutcomeClass ClassOf(Outcome outcome)
{
    for (const auto &[o, name, kind] : kOutcomes)
        if (o == outcome) return kind;
    return OutcomeClass::NotCounted;
}

std::string OutcomeNamesSql(OutcomeClass which)
{
    std::string out;
    for (const auto &[o, name, kind] : kOutcomes) {
        if (kind != which) continue;
        if (!out.empty()) out += ", ";
        out += "'" + std::string(name) + "'";
    }
    return out;
}

std::string LandedSql(std::string_view alias)
{
    const std::string a(alias);
    return "(" + a + ".outcome IS NULL OR " + a + ".word_reached >= " + std::to_string(kLandedWords) + ")";
}

std::string CoversSql(std::string_view record_id)
{
    const std::string id(record_id);
    return "((x.source IS NULL AND x.through_record >= " + id +
           ") OR EXISTS (SELECT 1 FROM release_records c WHERE c.release_id = x.id AND c.record_id = " + id + "))";
}

std::string NotReleasedSql(std::string_view mac, std::string_view record_id)
{
    return "NOT EXISTS (SELECT 1 FROM releases x WHERE x.mac = " + std::string(mac) + " AND " + CoversSql(record_id) +
           ")";
}

std::string HeldSql(std::string_view alias, std::string_view mac)
{
    return LandedSql(alias) + " AND " + NotReleasedSql(mac, std::string(alias) + ".id");
}

}  // namespace ledger
