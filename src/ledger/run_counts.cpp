#include "ledger/run_counts.h"

#include "ledger/record.h"

namespace ledger {

namespace {

constexpr RunCounts kAllCounts[] = {kRunHours, kRunDays};

// A run that went at a board, whatever became of it.
std::string AtABoardSql(std::string_view alias)
{
    return std::string(alias) + ".outcome IN (" + OutcomeNamesSql(OutcomeClass::Programmed) + ", " +
           OutcomeNamesSql(OutcomeClass::Failed) + ")";
}

// The keys of record alias, each named as the counts name it.
std::string KeysOf(std::string_view alias, size_t width)
{
    const std::string a(alias);
    return "substr(" + a + ".started_at, 1, " + std::to_string(width) + ") AS started, " + a + ".station AS station, " +
           a + ".template_path AS template_path, COALESCE(" + a + ".template_sha256, '') AS template_sha256, " + a +
           ".vendor_id AS vendor_id, " + a + ".device_id AS device_id, COALESCE(" + a + ".outcome, 'open') AS outcome";
}

// What the database runs for NEW, a record just closed or brought in closed,
// on one table of counts. A record closed after a later run at a board with
// its address (one left open, closed by the run after it) becomes that
// board's first run: the later run stops counting as one before NEW counts.
std::string CountClosedSql(const RunCounts &counts)
{
    const std::string table = counts.table, keys = kRunCountKeys;
    return "UPDATE " + table + " SET boards = boards - 1 WHERE " + FirstRunSql("NEW") + " AND (" + keys +
           ") = (SELECT " + KeysOf("q", counts.width) + " FROM records q WHERE q.mac = NEW.mac AND q.id > NEW.id AND " +
           AtABoardSql("q") + " ORDER BY q.id LIMIT 1); INSERT INTO " + table + " (" + keys +
           ", runs, refused_outside, boards) SELECT " + RunCountRowSql("NEW", counts.width) +
           " WHERE NEW.outcome IS NOT NULL ON CONFLICT (" + keys + ") DO UPDATE SET runs = " + table +
           ".runs + excluded.runs, refused_outside = " + table +
           ".refused_outside + excluded.refused_outside, boards = " + table + ".boards + excluded.boards;";
}

// The addresses records put on a board (landed, or reserved), with the
// start of the last run that programmed each: all, or those of the SQL
// expression only.
std::string LandedMacsSql(const std::string &only = "")
{
    return "SELECT m.mac, MAX(CASE WHEN r.outcome IN (" + OutcomeNamesSql(OutcomeClass::Programmed) +
           ") THEN r.started_at END) FROM record_macs m JOIN records r ON r.id = m.record_id WHERE " + LandedSql("r") +
           (only.empty() ? "" : " AND m.mac IN (" + only + ")") + " GROUP BY m.mac";
}

// landed_macs recounted from the records for the addresses of the SQL
// expression macs.
std::string RecountLandedSql(const std::string &macs)
{
    return "DELETE FROM landed_macs WHERE mac IN (" + macs + "); INSERT INTO landed_macs (mac, programmed_at) " +
           LandedMacsSql(macs) + ";";
}

}  // namespace

const char *const kRunCountKeys = "started, station, template_path, template_sha256, vendor_id, device_id, outcome";

std::string FirstRunSql(std::string_view alias)
{
    const std::string a(alias);
    return "(" + a + ".mac IS NOT NULL AND " + AtABoardSql(a) +
           " AND NOT EXISTS (SELECT 1 FROM records p WHERE p.mac = " + a + ".mac AND p.id < " + a + ".id AND " +
           AtABoardSql("p") + "))";
}

std::string RunCountRowSql(std::string_view alias, size_t width, bool first_runs)
{
    const std::string a(alias);
    return KeysOf(a, width) + ", 1 AS runs, CASE WHEN " + a + ".outcome IN (" + OutcomeNamesSql(OutcomeClass::Refused) +
           ") AND " + a + ".blocked_by IS NULL THEN 1 ELSE 0 END AS refused_outside, " +
           (first_runs ? "CASE WHEN " + FirstRunSql(a) + " THEN 1 ELSE 0 END" : std::string("0")) + " AS boards";
}

Status CountClosedRecords(Executor &db)
{
    std::string closed;
    for (const RunCounts &counts : kAllCounts) closed += CountClosedSql(counts) + " ";
    // A record closed without landing gives its addresses up.
    closed += RecountLandedSql("SELECT c.mac FROM record_macs c WHERE c.record_id = NEW.id");
    const std::string address = RecountLandedSql("NEW.mac");
    for (std::string statement : db.dialect().count_rules) {
        for (const auto &[token, body] : {std::pair<std::string, const std::string &>{"@CLOSED@", closed},
                                          std::pair<std::string, const std::string &>{"@ADDRESS@", address}})
            if (const size_t at = statement.find(token); at != std::string::npos)
                statement.replace(at, token.size(), body);
        if (Result<Rows> made = db.Run(statement); !made) return made.error();
    }
    const std::string keys = kRunCountKeys;
    for (const RunCounts &counts : kAllCounts) {
        Result<Rows> counted = db.Run(
            "INSERT INTO " + std::string(counts.table) + " (" + keys + ", runs, refused_outside, boards) SELECT " +
            keys + ", SUM(runs), SUM(refused_outside), SUM(boards) FROM (SELECT " + RunCountRowSql("r", counts.width) +
            " FROM records r WHERE r.outcome IS NOT NULL) h GROUP BY " + keys);
        if (!counted) return counted.error();
    }
    Result<Rows> landed = db.Run("INSERT INTO landed_macs (mac, programmed_at) " + LandedMacsSql());
    if (!landed) return landed.error();
    return Ok();
}

}  // namespace ledger
