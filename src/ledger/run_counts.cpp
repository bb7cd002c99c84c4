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
    static const std::string kBody = "@BODY@";
    std::string body;
    for (const RunCounts &counts : kAllCounts) body += CountClosedSql(counts) + " ";
    for (std::string statement : db.dialect().after_closing) {
        if (const size_t at = statement.find(kBody); at != std::string::npos) statement.replace(at, kBody.size(), body);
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
    return Ok();
}

}  // namespace ledger
