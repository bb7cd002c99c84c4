// The statistics, over any database an Executor adapts.
#include <algorithm>
#include <cstdio>

#include "ledger/run_counts.h"
#include "ledger/sql_ledger.h"
#include "ledger/where.h"

namespace ledger {

namespace {

// The columns a key selects over rows of counts; the device's two IDs are
// shown as one.
std::vector<std::string> KeySql(StatsKey key)
{
    switch (key) {
    case StatsKey::Hour: return {"h.started || ':00:00Z'"};
    case StatsKey::Day: return {"substr(h.started, 1, 10)"};
    case StatsKey::Station: return {"h.station"};
    case StatsKey::Template: return {"h.template_path", "h.template_sha256"};
    case StatsKey::Device: return {"h.vendor_id", "h.device_id"};
    case StatsKey::Outcome: return {"h.outcome"};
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

std::string RunsOf(OutcomeClass which)
{
    return "SUM(CASE WHEN h.outcome IN (" + OutcomeNamesSql(which) + ") THEN h.runs ELSE 0 END)";
}

// The UTC time at is on a whole day (or hour) of the counts, or is none.
bool Whole(const RunCounts &counts, const std::string &at)
{
    static const std::string kMidnight = "T00:00:00Z";
    return at.empty() || (at.size() == 20 && at.compare(counts.width, std::string::npos, kMidnight, counts.width - 10,
                                                        std::string::npos) == 0);
}

// The rows to count, each a row of counts, started within the query's
// period: over whole days (or hours) the counts the ledger keeps and the
// reservations open now, otherwise each record of the period.
std::string Source(const StatsQuery &query, Where &where)
{
    const bool hourly = std::find(query.by.begin(), query.by.end(), StatsKey::Hour) != query.by.end();
    static constexpr RunCounts kCoarsestFirst[] = {kRunDays, kRunHours};
    const RunCounts *counts = nullptr;
    for (const RunCounts &c : kCoarsestFirst)
        if (!counts && !(hourly && c.width < kRunHours.width) && Whole(c, query.since) && Whole(c, query.before))
            counts = &c;
    if (counts == nullptr) {
        if (!query.since.empty()) where.Add("r.started_at >= ?", query.since);
        if (!query.before.empty()) where.Add("r.started_at < ?", query.before);
        return "(SELECT " + RunCountRowSql("r", kRunHours.width, query.yield) + " FROM records r" + where.Sql() + ")";
    }
    if (!query.since.empty()) where.Add("started >= ?", query.since.substr(0, counts->width));
    if (!query.before.empty()) where.Add("started < ?", query.before.substr(0, counts->width));
    const std::string kept = where.Next();
    where.Add("r.outcome IS NULL");
    if (!query.since.empty()) where.Add("r.started_at >= ?", query.since);
    if (!query.before.empty()) where.Add("r.started_at < ?", query.before);
    return "(SELECT " + std::string(kRunCountKeys) + ", runs, refused_outside, boards FROM " + counts->table + kept +
           " UNION ALL SELECT " + RunCountRowSql("r", counts->width, false) + " FROM records r" + where.Sql() + ")";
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
    Where where;
    const std::string source = Source(query, where);
    std::string sql = "SELECT " + select + RunsOf(OutcomeClass::Programmed) + ", " + RunsOf(OutcomeClass::Failed) +
                      ", " + RunsOf(OutcomeClass::Refused) + ", SUM(h.refused_outside), SUM(h.boards)," +
                      " SUM(CASE WHEN h.outcome IN (" + OutcomeNamesSql(OutcomeClass::Programmed) +
                      ") THEN h.boards ELSE 0 END) FROM " + source + " h";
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
