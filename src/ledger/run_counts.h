// What the ledger keeps counted, by the database's own rules as records are
// added and closed (a copy's too): the closed records per hour and per day,
// station, template, device and outcome, and the addresses records put on a
// board (landed_macs). A report over weeks reads a few hundred rows instead
// of every record, and a block's use one row an address.
#pragma once
#include <string>
#include <string_view>

#include "ledger/executor.h"

namespace ledger {

// A table of counts: run_hours, whose started holds 2026-12-16T08, or
// run_days, whose started holds 2026-12-16; the first width characters of a
// record's started_at.
struct RunCounts {
    const char *table;
    size_t width;
};
inline constexpr RunCounts kRunHours{"run_hours", 13};
inline constexpr RunCounts kRunDays{"run_days", 10};

// What a row of counts is counted under, in the order of its key.
extern const char *const kRunCountKeys;

// A board's first run: the record alias went at a board whose address (port
// A) no earlier record went at. A refusal, or an entry that ended, went at no
// board.
std::string FirstRunSql(std::string_view alias);

// The record alias as one row of counts of width: its keys (an open record's
// outcome "open"), then runs (1), refused_outside and boards, each named as
// the counts name them. Without first_runs, boards is 0, and finding each
// board's first run is left out.
std::string RunCountRowSql(std::string_view alias, size_t width, bool first_runs = true);

// The migration's work beyond its tables: the database's own rules that
// keep the counts (the dialect's count_rules), and the counts of the records
// already there.
Status CountClosedRecords(Executor &db);

}  // namespace ledger
