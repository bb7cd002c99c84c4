// The supervisor's view (view_bench.h) on a real SQLite file, and the
// benchmarks every kind of database shares.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <sstream>
#include <string>

#include "harness.h"
#include "ledger/ledger.h"
#include "ledger/text.h"
#include "ledger_tool/output.h"
#include "ledger_tool/page.h"
#include "ledger_tool/panels.h"
#include "view_bench.h"

namespace {

// The line of view_bench.h in a SQLite file, made once.
class ViewLedger {
public:
    // Goes through three connections in turn: a ledger that creates the schema and the block, a
    // plain SQLite one that fills in the records in bulk, and a read-only ledger that the
    // benchmarks keep. A return before the last leaves db_ null.
    explicit ViewLedger(benchmark::State &state)
    {
        // A writable array, since mkdtemp puts the real name over the X's in place.
        char dir[] = "/tmp/macstamp-view-bench-XXXXXX";
        if (mkdtemp(dir) == nullptr) return;
        dir_ = dir;
        const std::string path = dir_ + "/ledger.db";
        auto made = ledger::OpenLedger(path, ledger::OpenMode::Create);
        if (!made) {
            perf::fail(state, made.error().message);
            return;
        }
        if (!(*made)->AddBlock("line A", *ledger::ParseBlock(perf::kViewBlock), ledger::UtcNow())) {
            perf::fail(state, "block not added");
            return;
        }
        // Closes the creating ledger before the plain connection writes to the same file.
        made->reset();
        sqlite3 *db = nullptr;
        sqlite3_open(path.c_str(), &db);
        sqlite3_stmt *fill = nullptr;
        const std::time_t now = std::time(nullptr);
        // ?1 is the number of records, ?2 the present time and ?3 the spacing; n counts from 1 to
        // ?1. Record ?1 starts at ?2 and each earlier one ?3 seconds before the next. The refusal
        // is tested first, so i = 100, which divides by both 50 and 20, is refused: of 100000
        // records 2000 are refused, 4000 are failed writes and 94000 are programmed.
        sqlite3_prepare_v2(
            db,
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1)"
            " INSERT INTO records (started_at, ended_at, station, program_version, pci_location, vendor_id,"
            " device_id, eeprom_words, template_path, template_sha256, previous_image, mac, outcome,"
            " word_reached, exit_status, blocked_by)"
            " SELECT strftime('%Y-%m-%dT%H:%M:%SZ', ?2 - (?1 - i) * ?3, 'unixepoch'),"
            " strftime('%Y-%m-%dT%H:%M:%SZ', ?2 - (?1 - i) * ?3 + 20, 'unixepoch'),"
            " 'bench-' || (i % 8), 'V0.8', '00:03.0', 32902, CASE WHEN i % 3 = 0 THEN 4112 ELSE 4649 END, 64,"
            " '/bench/t' || (i % 3) || '.eep', 'ab', '', printf('00:30:48:%02X:%02X:%02X', (i >> 16) & 255,"
            " (i >> 8) & 255, i & 255),"
            " CASE WHEN i % 50 = 0 THEN 'refused' WHEN i % 20 = 0 THEN 'write_failed' ELSE 'programmed' END,"
            " CASE WHEN i % 50 = 0 THEN 0 WHEN i % 20 = 0 THEN 9 ELSE 64 END, 0,"
            " CASE WHEN i % 50 = 0 THEN 1 END FROM n",
            -1, &fill, nullptr);
        sqlite3_bind_int64(fill, 1, perf::kViewRecords);
        sqlite3_bind_int64(fill, 3, perf::kViewSpacing);
        sqlite3_bind_int64(fill, 2, static_cast<int64_t>(now));
        sqlite3_exec(db, "PRAGMA temp_store = MEMORY", nullptr, nullptr, nullptr);  // as the ledger's own connection
        // One transaction around both inserts, so that the file is committed once and the
        // addresses land together with their records.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        // An INSERT yields no rows, so a single step runs the whole statement and ends in
        // SQLITE_DONE.
        if (sqlite3_step(fill) != SQLITE_DONE) perf::fail(state, sqlite3_errmsg(db));
        sqlite3_exec(db, "INSERT INTO record_macs (record_id, port, mac) SELECT id, 0, mac FROM records", nullptr,
                     nullptr, nullptr);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        // Must come before the close: sqlite3_close refuses with SQLITE_BUSY while a statement is
        // still open.
        sqlite3_finalize(fill);
        sqlite3_close(db);
        auto opened = ledger::OpenLedger(path, ledger::OpenMode::ReadOnly);
        if (!opened) {
            perf::fail(state, opened.error().message);
            return;
        }
        db_ = std::move(*opened);
    }
    ~ViewLedger()
    {
        // The body runs before the members are destroyed, so the ledger is closed by hand here,
        // ahead of the removal of its file.
        db_.reset();
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }

    ledger::Ledger *db() { return db_.get(); }

private:
    std::string dir_;
    std::unique_ptr<ledger::Ledger> db_;
};

ledger::Ledger *SqliteView(benchmark::State &state)
{
    // The first benchmark to ask pays for the fill, before its timed loop begins; the others reuse
    // the ledger. It goes at process exit, which also removes the directory.
    static ViewLedger ledger(state);
    return ledger.db();
}

// Times a whole page: every panel is queried afresh in each iteration, then all are rendered
// together. The size reported is that of the last page.
void BM_ViewPage(benchmark::State &state, ledger::Ledger *(*shared)(benchmark::State &))
{
    ledger::Ledger *db = shared(state);
    if (db == nullptr) return perf::fail(state, "no ledger");
    size_t bytes = 0;
    for (auto _ : state) {
        // Taken once per page, so that all the panels and the page's own time agree.
        const std::time_t now = std::time(nullptr);
        std::vector<ledger_tool::Panel> panels;
        for (const std::string &id : ledger_tool::PanelIds()) {
            auto p = ledger_tool::MakePanel(*db, id, now);
            if (!p) return perf::fail(state, p.error().message);
            panels.push_back(std::move(*p));
        }
        bytes = ledger_tool::Page(panels, {}, ledger::UtcText(now), {}).size();
    }
    state.counters["page_bytes"] = static_cast<double>(bytes);
}

// Times one panel from its query to the finished JSON text. DoNotOptimize keeps the compiler from
// dropping text that nobody reads.
void BM_ViewPanelJson(benchmark::State &state, ledger::Ledger *(*shared)(benchmark::State &), const std::string &id)
{
    ledger::Ledger *db = shared(state);
    if (db == nullptr) return perf::fail(state, "no ledger");
    for (auto _ : state) {
        auto p = ledger_tool::MakePanel(*db, id, std::time(nullptr));
        if (!p) return perf::fail(state, p.error().message);
        std::ostringstream json;
        ledger_tool::PrintRows(json, p->columns, p->rows, ledger_tool::Format::Json, p->numeric);
        benchmark::DoNotOptimize(json.str());
    }
}

const bool kSqliteViewRegistered = [] {
    perf::RegisterViewBenchmarks("sqlite", SqliteView);
    return true;
}();

}  // namespace

// Passes shared on uncalled, so registering builds no ledger; a filtered-out backend is never
// filled. Real time is measured because a database server works in a process of its own, whose
// time the benchmark's CPU clock would miss.
void perf::RegisterViewBenchmarks(const std::string &backend, ledger::Ledger *(*shared)(benchmark::State &))
{
    benchmark::RegisterBenchmark(("BM_ViewPage/" + backend).c_str(), BM_ViewPage, shared)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    for (const std::string &id : ledger_tool::PanelIds())
        benchmark::RegisterBenchmark(("BM_ViewPanelJson/" + backend + "/" + id).c_str(), BM_ViewPanelJson, shared, id)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
}
