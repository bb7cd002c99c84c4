#include "ledger/grants.h"

#include "ledger/backends.h"
#include "ledger/location.h"

namespace ledger {

namespace {

// Every table of the ledger; each role reads them all.
constexpr const char *kLedgerTables =
    "schema_migrations, records, record_macs, releases, ledger_identity, release_records, clashes, address_blocks,"
    " run_hours, run_days, landed_macs";

// "name" with every '"' doubled: the name as written, whatever it holds,
// never a piece of the statement.
Result<std::string> QuotedIdentifier(std::string_view name)
{
    if (name.empty()) return Error{"a role needs a name"};
    if (name.find('\0') != std::string_view::npos) return Error{"a role's name cannot hold a NUL byte"};
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

}  // namespace

Result<std::vector<std::string>> GrantStatements(const Roles &roles)
{
    Result<std::string> station = QuotedIdentifier(roles.station);
    if (!station) return station.error();
    Result<std::string> supervisor = QuotedIdentifier(roles.supervisor);
    if (!supervisor) return supervisor.error();
    return std::vector<std::string>{
        "GRANT SELECT ON " + std::string(kLedgerTables) + " TO " + *station,
        // A station may merge its own stick's ledger into the server's.
        "GRANT INSERT ON records, record_macs, releases, release_records, clashes TO " + *station,
        // Closing a record, and keeping the image about to be written.
        "GRANT UPDATE (ended_at, outcome, word_reached, template_sha256, written_image, exit_status) ON records TO " +
            *station,
        "GRANT SELECT ON " + std::string(kLedgerTables) + " TO " + *supervisor,
    };
}

Status ApplyGrants(std::string_view location, const Roles &roles)
{
    if (Status valid = CheckLocation(location); !valid) return valid;
    const Location where = ParseLocation(location);
    if (where.kind != Location::Kind::Postgres) return Error{"roles are for a ledger on a PostgreSQL server"};
    Result<std::vector<std::string>> grants = GrantStatements(roles);
    if (!grants) return grants.error();
    return ApplyPostgresGrants(where.target, *grants);
}

}  // namespace ledger
