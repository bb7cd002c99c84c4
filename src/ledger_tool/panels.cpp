/*
 * Turns ledger queries into panels: text cells with a numeric flag per column, and bars where a
 * chart helps. MakePanel picks a builder by id; each builder queries the ledger, returns its error
 * unchanged if it fails, and otherwise fills rows in the order of its columns. Search builds two
 * panels outside that list, from an address or a record number. Times come from the caller's now,
 * so panels made with the same now agree on what today and the last 30 days are. Cells are left
 * unescaped; whoever prints them must do that.
 */
#include "ledger_tool/panels.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "ledger/text.h"

namespace ledger_tool {

namespace {

constexpr std::time_t kHour = 60 * 60;
constexpr std::time_t kDay = 24 * kHour;
// The reports over "lately": yield, failures, refusals.
constexpr std::time_t kLately = 30 * kDay;

std::string Count(int64_t n) { return std::to_string(n); }

// A record without a closing is a reservation still open, so "open" stands where the outcome's
// name would.
std::string Outcome(const ledger::Record &r)
{
    return r.closing ? std::string(ledger::OutcomeName(r.closing->outcome)) : "open";
}

// Whole minutes from a record's time to now; 0 for a time that cannot be read.
std::string MinutesSince(const std::string &at, std::time_t now)
{
    // Division drops the seconds: 150 seconds ago gives 2. A start time later than now, as when
    // two clocks disagree, gives 0 or a negative count.
    const auto then = ledger::ParseUtcDateOrTime(at);
    return then ? Count((now - then->at) / 60) : "0";
}

// Taking off now % kDay goes back to midnight UTC, not local midnight: 90000 seconds less its
// remainder of 3600 is 86400, the start of the second day.
std::string Today(std::time_t now) { return ledger::UtcText(now - now % kDay); }

// Today and the 29 days before, as the daily throughput: over whole days, the
// counts come from those the ledger keeps per day.
std::string Lately(std::time_t now) { return ledger::UtcText(now - now % kDay - (kLately - kDay)); }

// Counts since a time; the yield only where the panel shows it, as finding
// each board's first run is the costly part.
ledger::Result<std::vector<ledger::StatsRow>> StatsOf(ledger::Ledger &db, std::vector<ledger::StatsKey> by,
                                                      std::string since, bool yield = false)
{
    // Callers read each row's keys by position, in the order given in by, so changing that order
    // means changing the indexes too.
    return db.Stats(ledger::StatsQuery{std::move(since), "", std::move(by), yield});
}

// Joins two queries: the last runs give one row each, and today's counts are looked up by the
// station of that run. A station that has counts today but no entry among the last runs gets no
// row.
ledger::Result<Panel> LineNow(ledger::Ledger &db, std::time_t now)
{
    Panel p{"line",
            "The line now",
            {"station", "last_run", "adapter", "address", "outcome", "minutes_ago", "runs_today", "failures_today"},
            {false, false, false, false, false, true, true, true},
            {},
            {}};
    auto last = db.LastRuns();
    if (!last) return last.error();
    auto today = StatsOf(db, {ledger::StatsKey::Station}, Today(now));
    if (!today) return today.error();
    std::map<std::string, ledger::StatsRow> by_station;
    for (const auto &s : *today) by_station[s.keys.front()] = s;
    for (const ledger::Record &r : *last) {
        // A station without a run today has no entry, and a fresh StatsRow stands in, so its row
        // stays on the panel. Testing count first also keeps operator[] from adding entries to the
        // map.
        const ledger::StatsRow s = by_station.count(r.facts.station) ? by_station[r.facts.station] : ledger::StatsRow{};
        // The runs are the sum of three counts: 40 programmed, 2 failed and 1 refused show as 43
        // runs, with 2 under failures. A record without an address shows a dash.
        p.rows.push_back({r.facts.station, r.facts.started_at, r.facts.pci_location, r.mac.empty() ? "-" : r.mac,
                          Outcome(r), MinutesSince(r.facts.started_at, now), Count(s.programmed + s.failed + s.refused),
                          Count(s.failed)});
    }
    return p;
}

// Lists what the ledger returns for open records, whatever their age; now serves only to work out
// how long each has been open.
ledger::Result<Panel> OpenReservations(ledger::Ledger &db, std::time_t now)
{
    Panel p{"open",
            "Open reservations",
            {"record", "station", "adapter", "address", "started", "minutes_open"},
            {true, false, false, false, false, true},
            {},
            {}};
    ledger::ListFilter open;
    open.open_only = true;
    auto records = db.List(open);
    if (!records) return records.error();
    for (const ledger::Record &r : *records)
        p.rows.push_back({Count(r.id), r.facts.station, r.facts.pci_location, r.mac, r.facts.started_at,
                          MinutesSince(r.facts.started_at, now)});
    return p;
}

// Addresses a copy put on two boards, as long as neither board is released.
ledger::Result<Panel> Clashes(ledger::Ledger &db)
{
    Panel p{"clashes",
            "Addresses on two boards",
            {"address", "record", "station", "adapter", "started", "other_record", "other_station", "other_adapter",
             "other_started"},
            {false, true, false, false, false, true, false, false, false},
            {},
            {}};
    auto clashes = db.Clashes();
    if (!clashes) return clashes.error();
    // Both records go on one row, the held one first, so the address is written once and the two
    // boards can be compared side by side.
    for (const ledger::Clash &c : *clashes)
        p.rows.push_back({c.mac, Count(c.held.id), c.held.facts.station, c.held.facts.pci_location,
                          c.held.facts.started_at, Count(c.other.id), c.other.facts.station, c.other.facts.pci_location,
                          c.other.facts.started_at});
    return p;
}

// Boards programmed per period and station, the chart the line's total.
ledger::Result<Panel> Throughput(ledger::Ledger &db, ledger::StatsKey period, std::time_t since)
{
    // Only Hour is told apart; any other period is titled and labelled as days. The id chosen here
    // has to match the one MakePanel was asked for, as the page builds its download links from it.
    const bool hourly = period == ledger::StatsKey::Hour;
    Panel p{hourly ? "hourly" : "daily",
            hourly ? "Boards programmed per hour, last 24 hours" : "Boards programmed per day, last 30 days",
            {hourly ? "hour" : "day", "station", "programmed"},
            {false, false, true},
            {},
            {}};
    auto stats = StatsOf(db, {period, ledger::StatsKey::Station}, ledger::UtcText(since));
    if (!stats) return stats.error();
    // Adds up the stations of each period, as the bars show the whole line while the rows keep
    // stations apart. The map sorts by the period's text, which for year-first dates is also the
    // order of time.
    std::map<std::string, double> total;
    for (const auto &s : *stats) {
        p.rows.push_back({s.keys[0], s.keys[1], Count(s.programmed)});
        // With 12 boards at one station and 9 at another in the same hour, the table gets two rows
        // and the chart one bar of 21.
        total[s.keys[0]] += static_cast<double>(s.programmed);
    }
    // Shortens the period for its label: on text shaped like 2024-03-07T14:00 the hourly cut gives
    // 14:00, and on 2024-03-07 the daily cut gives 03-07. The positions depend on how the ledger
    // writes its keys; substr throws when the text is shorter than the start position. A period
    // for which Stats gives no row has no bar.
    for (const auto &[when, n] : total) p.bars.emplace_back(hourly ? when.substr(11, 5) : when.substr(5), n);
    return p;
}

std::string YieldText(const ledger::StatsRow &s)
{
    // 47 first passes out of 50 boards give 94.0. No boards gives a dash, since a yield of 0 would
    // read as every board failing.
    return s.boards == 0 ? "-" : OnePlace(100.0 * static_cast<double>(s.first_pass) / static_cast<double>(s.boards));
}

ledger::Result<Panel> Yield(ledger::Ledger &db, ledger::StatsKey key, std::time_t now)
{
    // The name goes into both id and title, so it must give the ids in PanelIds, such as
    // yield_device. Keys other than Template and Device are named station.
    const char *name = key == ledger::StatsKey::Template ? "template"
                       : key == ledger::StatsKey::Device ? "device"
                                                         : "station";
    Panel p{std::string("yield_") + name,
            std::string("First-pass yield by ") + name + ", last 30 days",
            ledger::StatsColumns({key}),
            {},
            {},
            {}};
    // The key columns come from the ledger, so numeric cannot be written out beforehand. It is
    // sized from the columns: with one key column there are four, flagged false, true, true, true.
    for (const char *c : {"boards", "first_pass", "yield"}) p.columns.push_back(c);
    p.numeric.assign(p.columns.size() - 3, false);
    p.numeric.insert(p.numeric.end(), {true, true, true});
    // The final true asks for the yield; boards and first_pass, which the rows below rest on, are
    // what it is needed for.
    auto stats = StatsOf(db, {key}, Lately(now), true);
    if (!stats) return stats.error();
    for (const auto &s : *stats) {
        // Drops groups without boards, which have no yield, and so keeps the division for the bar
        // below from dividing by zero.
        if (s.boards == 0) continue;
        std::vector<std::string> row = s.keys;
        // These three cells follow the order in which the columns were added above; change both
        // together.
        for (const std::string &cell : {Count(s.boards), Count(s.first_pass), YieldText(s)}) row.push_back(cell);
        p.bars.emplace_back(s.keys.front(), 100.0 * static_cast<double>(s.first_pass) / static_cast<double>(s.boards));
        p.rows.push_back(std::move(row));
    }
    return p;
}

// Outcomes other than programmed, most frequent first, with the share of
// all of them that this row and those above it make.
ledger::Result<Panel> Failures(ledger::Ledger &db, std::time_t now)
{
    Panel p{"failures",
            "Failures and refusals by outcome, station and template, last 30 days",
            {"outcome", "station", "template", "count", "cumulative_percent"},
            {false, false, false, true, true},
            {},
            {}};
    // The first key is the outcome, the second the station and the third the template; the rows
    // and bar labels below index them that way.
    auto stats =
        StatsOf(db, {ledger::StatsKey::Outcome, ledger::StatsKey::Station, ledger::StatsKey::Template}, Lately(now));
    if (!stats) return stats.error();
    std::vector<std::pair<int64_t, std::vector<std::string>>> found;
    int64_t all = 0;
    for (const auto &s : *stats) {
        const int64_t n = s.failed + s.refused;
        // Groups in which nothing failed or was refused are left out, so the programmed boards
        // neither take a row nor count in the total.
        if (n == 0) continue;
        found.push_back({n, {s.keys[0], s.keys[1], s.keys[2]}});
        all += n;
    }
    // The sort has to come before the running sum, which is only meaningful from the largest down.
    // Being stable, it leaves equal counts in the order Stats gave them.
    std::stable_sort(found.begin(), found.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    int64_t so_far = 0;
    for (auto &[n, keys] : found) {
        // Counts of 6, 3 and 1 show 60.0, 90.0 and 100.0 percent. The total cannot be 0 here, as
        // each group in found added at least one to it.
        so_far += n;
        // The bar's label is made before keys is extended and moved into the row. It leaves out
        // the template, so two bars may carry the same label.
        p.bars.emplace_back(keys[0] + " at " + keys[1], static_cast<double>(n));
        keys.push_back(Count(n));
        keys.push_back(OnePlace(100.0 * static_cast<double>(so_far) / static_cast<double>(all)));
        p.rows.push_back(std::move(keys));
    }
    return p;
}

// Refusals on record by kind. A misread, a group, all-zero or locally
// administered address is refused at the prompt before the ledger is asked,
// and is not on record.
ledger::Result<Panel> Refusals(ledger::Ledger &db, std::time_t now)
{
    Panel p{"refusals", "Refusals by kind, last 30 days", {"kind", "count"}, {false, true}, {}, {}};
    // Without keys the counts are not split into groups, so only the first row is read; if there
    // is none, both kinds show 0.
    auto stats = StatsOf(db, {}, Lately(now));
    if (!stats) return stats.error();
    const int64_t outside = stats->empty() ? 0 : stats->front().refused_outside;
    // The refused count includes those outside the blocks, so the rest are taken as held by
    // another board: 9 refused with 2 outside leaves 7.
    const int64_t held = stats->empty() ? 0 : stats->front().refused - outside;
    p.rows = {{"on another board", Count(held)}, {"outside the blocks", Count(outside)}};
    p.bars = {{"on another board", static_cast<double>(held)}, {"outside the blocks", static_cast<double>(outside)}};
    return p;
}

ledger::Result<Panel> Blocks(ledger::Ledger &db, std::time_t now)
{
    Panel p{"blocks",
            "Address blocks",
            {"name", "block", "size", "used", "free", "next_free", "per_day", "days_left"},
            {false, false, true, true, true, false, true, true},
            {},
            {}};
    auto blocks = db.Blocks(ledger::UtcText(now));
    if (!blocks) return blocks.error();
    for (const auto &b : *blocks) {
        // Where the ledger gives no next free address or no estimate of the days left, the cell is
        // a dash, which keeps "unknown" apart from 0.
        p.rows.push_back({b.name, b.range.Text(), Count(static_cast<int64_t>(b.range.Size())),
                          Count(static_cast<int64_t>(b.used)), Count(static_cast<int64_t>(b.Free())),
                          b.next_free.value_or("-"), OnePlace(b.per_day), b.days_left ? OnePlace(*b.days_left) : "-"});
        // The bar is the share used, in percent: 250 of 1000 addresses gives 25.0. The table shows
        // the plain counts instead.
        p.bars.emplace_back(b.name, 100.0 * static_cast<double>(b.used) / static_cast<double>(b.range.Size()));
    }
    return p;
}

}  // namespace

// View::Panels makes a panel for each id listed here and gives up at the first error, so an id
// without a branch in MakePanel would take down the whole page. The list is built once, on first
// use.
const std::vector<std::string> &PanelIds()
{
    static const std::vector<std::string> kIds = {"line",     "open",           "clashes",      "hourly",
                                                  "daily",    "yield_template", "yield_device", "yield_station",
                                                  "failures", "refusals",       "blocks"};
    return kIds;
}

ledger::Result<Panel> MakePanel(ledger::Ledger &db, const std::string &id, std::time_t now)
{
    if (id == "line") return LineNow(db, now);
    if (id == "open") return OpenReservations(db, now);
    if (id == "clashes") return Clashes(db);
    // Starts 23 hours before the current hour began, which makes 24 hours with the unfinished one:
    // at 14:25 the panel starts from 15:00 the day before.
    if (id == "hourly") return Throughput(db, ledger::StatsKey::Hour, now - 23 * kHour - now % kHour);
    // The same start as Lately, midnight 29 days back, but as a time, since Throughput turns it
    // into text itself.
    if (id == "daily") return Throughput(db, ledger::StatsKey::Day, now - now % kDay - (kLately - kDay));
    if (id == "yield_template") return Yield(db, ledger::StatsKey::Template, now);
    if (id == "yield_device") return Yield(db, ledger::StatsKey::Device, now);
    if (id == "yield_station") return Yield(db, ledger::StatsKey::Station, now);
    if (id == "failures") return Failures(db, now);
    if (id == "refusals") return Refusals(db, now);
    if (id == "blocks") return Blocks(db, now);
    return ledger::Error{"no panel " + id};
}

// Looks up one address or one record number and returns its records and releases as two panels. A
// query that is neither is an error, while a valid one that matches nothing gives panels without
// rows.
ledger::Result<std::vector<Panel>> Search(ledger::Ledger &db, const std::string &query)
{
    Panel records{"records",
                  "Records of " + query,
                  {"record", "started", "station", "adapter", "address", "outcome", "backup"},
                  {true, false, false, false, false, false, false},
                  {},
                  {}};
    Panel releases{"releases",
                   "Releases",
                   {"release", "released_at", "station", "address", "reason", "through_record"},
                   {true, false, false, false, false, true},
                   {},
                   {}};
    std::vector<ledger::Record> found;
    std::string mac;
    char *end = nullptr;
    // Parsed before it is known whether the query is a number at all; the result is used only if
    // the address test fails, the parse reached the end of the text and the number is above 0.
    // Thus "12x", "0" and "-3" are refused.
    const long long number = std::strtoll(query.c_str(), &end, 10);
    // The address is tried first, so a query of digits alone that NormalMac accepts is searched as
    // an address, not as a record number.
    if (auto normal = ledger::NormalMac(query)) {
        mac = *normal;
        ledger::ListFilter by_mac;
        by_mac.mac = mac;
        auto listed = db.List(by_mac);
        if (!listed) return listed.error();
        found = std::move(*listed);
    } else if (!query.empty() && *end == '\0' && number > 0) {
        auto one = db.Find(number);
        if (!one) return one.error();
        // Find tells a failure from a number nobody has: the first returned above, the second
        // leaves found and mac empty.
        if (*one) {
            found.push_back(**one);
            mac = found.front().mac;
        }
    } else {
        return ledger::Error{"search takes a MAC address or a record number"};
    }
    // The backup path is written for every record, whether or not a whole image is stored; the
    // route in serve.cpp answers 404 where there is none. The path must keep the form that route
    // matches.
    for (const ledger::Record &r : found)
        records.rows.push_back({Count(r.id), r.facts.started_at, r.facts.station, r.facts.pci_location,
                                r.mac.empty() ? "-" : r.mac, Outcome(r), "/backup/" + Count(r.id) + ".eep"});
    // A record may have no address, and then there is nothing to look up releases by. For a record
    // number, mac is that record's own address, so the releases may include ones that came through
    // other records.
    if (!mac.empty()) {
        auto rel = db.Releases(mac);
        if (!rel) return rel.error();
        for (const ledger::Release &r : *rel)
            releases.rows.push_back({Count(r.id), r.released_at, r.station, r.mac, r.reason, Count(r.through_record)});
    }
    return std::vector<Panel>{records, releases};
}

}  // namespace ledger_tool
