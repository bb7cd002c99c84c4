#include <array>
#include <utility>

#include "ledger/record.h"

namespace ledger {

namespace {

constexpr std::array<std::pair<Outcome, std::string_view>, 7> kNames{{
    {Outcome::Programmed, "programmed"},
    {Outcome::WriteFailed, "write_failed"},
    {Outcome::VerifyFailed, "verify_failed"},
    {Outcome::Interrupted, "interrupted"},
    {Outcome::FileError, "file_error"},
    {Outcome::EntryEnded, "entry_ended"},
    {Outcome::Refused, "refused"},
}};

}  // namespace

std::string_view OutcomeName(Outcome outcome)
{
    for (const auto &[o, name] : kNames)
        if (o == outcome) return name;
    return "unknown";
}

std::optional<Outcome> OutcomeFromName(std::string_view name)
{
    for (const auto &[o, n] : kNames)
        if (n == name) return o;
    return std::nullopt;
}

}  // namespace ledger
