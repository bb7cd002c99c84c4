// The statistics, over any database an Executor adapts.
#include <cstdio>

#include "ledger/sql_ledger.h"
#include "ledger/where.h"

namespace ledger {

namespace {

// The columns a key selects; the device's two IDs are shown as one.
std::vector<std::string> KeySql(StatsKey key)
{
    switch (key) {
    case StatsKey::Hour: return {"substr(r.started_at, 1, 13) || ':00:00Z'"};
    case StatsKey::Day: return {"substr(r.started_at, 1, 10)"};
    case StatsKey::Station: return {"r.station"};
    case StatsKey::Template: return {"r.template_path", "COALESCE(r.template_sha256, '')"};
    case StatsKey::Device: return {"r.vendor_id", "r.device_id"};
    case StatsKey::Outcome: return {"COALESCE(r.outcome, 'open')"};
    }
    return {};
}

std::string Hex4Pair(int64_t vendor, int64_t device)
{
    char text[16];
    std::snprintf(text, sizeof text, "%04X:%04X", static_cast<unsigned>(vendor & 0xFFFF),
                  static_cast<unsigned>(device & 0xFFFF));
    return text;
}

std::string CountOf(const std::string &condition) { return "SUM(CASE WHEN " + condition + " THEN 1 ELSE 0 END)"; }

// The outcomes of a run that went at a board.
std::string AtABoard(const std::string &alias)
{
    return alias + ".outcome IN (" + OutcomeNamesSql(OutcomeClass::Programmed) + ", " +
           OutcomeNamesSql(OutcomeClass::Failed) + ")";
}

}  // namespace

Result<std::vector<StatsRow>> SqlLedger::Stats(const StatsQuery &query)
{
    std::string select, groups;
    int column = 0;
    for (StatsKey key : query.by)
        for (const std::string &sql : KeySql(key)) {
            select += sql + ", ";
            groups += (column ? ", " : "") + std::to_string(column + 1);
            ++column;
        }
    // A board's first run: no earlier run went at a board with its address.
    const std::string first = "r.mac IS NOT NULL AND " + AtABoard("r") +
                              " AND NOT EXISTS (SELECT 1 FROM records p WHERE p.mac = r.mac AND p.id < r.id AND " +
                              AtABoard("p") + ")";
    std::string sql =
        "SELECT " + select + CountOf("r.outcome IN (" + OutcomeNamesSql(OutcomeClass::Programmed) + ")") + ", " +
        CountOf("r.outcome IN (" + OutcomeNamesSql(OutcomeClass::Failed) + ")") + ", " +
        CountOf("r.outcome IN (" + OutcomeNamesSql(OutcomeClass::Refused) + ")") + ", " +
        CountOf("r.outcome IN (" + OutcomeNamesSql(OutcomeClass::Refused) + ") AND r.blocked_by IS NULL") + ", " +
        (query.yield ? CountOf(first) + ", " + CountOf(first + " AND r.outcome = 'programmed'") : std::string("0, 0")) +
        " FROM records r";
    Where where;
    if (!query.since.empty()) where.Add("r.started_at >= ?", query.since);
    if (!query.before.empty()) where.Add("r.started_at < ?", query.before);
    sql += where.Sql();
    if (!groups.empty()) sql += " GROUP BY " + groups + " ORDER BY " + groups;
    Result<Rows> rows = db_->Run(sql, where.Params());
    if (!rows) return rows.error();
    std::vector<StatsRow> out;
    for (const Row &row : *rows) {
        StatsRow s;
        int at = 0;
        for (StatsKey key : query.by) {
            if (key == StatsKey::Device) {
                s.keys.push_back(Hex4Pair(row.Int(at), row.Int(at + 1)));
                at += 2;
                continue;
            }
            for (size_t i = 0; i < KeySql(key).size(); ++i) s.keys.push_back(row.Text(at++));
        }
        s.programmed = row.Int(at);
        s.failed = row.Int(at + 1);
        s.refused = row.Int(at + 2);
        s.refused_outside = row.Int(at + 3);
        s.boards = row.Int(at + 4);
        s.first_pass = row.Int(at + 5);
        // With no grouping, an empty ledger still gives its one row of zeros.
        if (!query.by.empty() || s.programmed + s.failed + s.refused > 0) out.push_back(std::move(s));
    }
    return out;
}

}  // namespace ledger
