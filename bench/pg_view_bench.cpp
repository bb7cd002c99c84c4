// The supervisor's view (view_bench.h) on a PostgreSQL server, when
// MACSTAMP_BENCH_POSTGRESQL names one (docs/performance.md).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "harness.h"
#include "ledger/ledger.h"
#include "ledger/text.h"
#include "pg_database.h"
#include "view_bench.h"

namespace {

// The line of view_bench.h in a database of its own, made once.
class PgViewLedger {
public:
    // Each early return leaves ledger_ null, which db() hands on as the sign of failure. The
    // variable is read unchecked here because the benchmark is registered only when it is set.
    explicit PgViewLedger(benchmark::State &state) : db_(state, std::getenv(perf::kPgServerVariable), "view")
    {
        if (db_.location().empty()) return;
        {
            // This ledger closes at the end of the scope, before the fill opens a connection of
            // its own.
            auto made = ledger::OpenLedger(db_.location(), ledger::OpenMode::Existing);
            if (!made || !(*made)->AddBlock("line A", *ledger::ParseBlock(perf::kViewBlock), ledger::UtcNow())) {
                perf::fail(state, "the block was not added");
                return;
            }
        }
        // SQL for one octet of the address, taken from the record number i. For i = 100000
        // (0x0186A0) the shifts 16, 8 and 0 give 01, 86 and A0, so the address ends in 01:86:A0.
        auto hex = [](const char *shift) {
            return std::string("upper(lpad(to_hex((i >> ") + shift + ") & 255), 2, '0'))";
        };
        // Left open on purpose: the caller adds the offset in seconds and the closing bracket, 0
        // for the start and 20 for the end. The last record starts at $2, the first 99999 * 25 =
        // 2499975 s earlier, just under 29 days.
        const std::string at = "to_char(to_timestamp($2::bigint - ($1::bigint - i) * $3::bigint + ";
        // The order matters, as the second statement copies from the rows of the first. It has no
        // $1, so Fill runs it without parameters.
        const bool filled = db_.Fill(
            state,
            {
                "INSERT INTO records (started_at, ended_at, station, program_version, pci_location, vendor_id,"
                " device_id, eeprom_words, template_path, template_sha256, previous_image, mac, outcome,"
                " word_reached, exit_status, blocked_by) SELECT " +
                    at + "0) AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"'), " + at +
                    "20) AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"'),"
                    " 'bench-' || (i % 8), 'V0.8', '00:03.0', 32902, CASE WHEN i % 3 = 0 THEN 4112 ELSE 4649 END,"
                    " 64, '/bench/t' || (i % 3) || '.eep', 'ab', '', '00:30:48:' || concat_ws(':', " +
                    hex("16") + ", " + hex("8") + ", " + hex("0") +
                    "),"
                    " CASE WHEN i % 50 = 0 THEN 'refused' WHEN i % 20 = 0 THEN 'write_failed' ELSE 'programmed' END,"
                    " CASE WHEN i % 50 = 0 THEN 0 WHEN i % 20 = 0 THEN 9 ELSE 64 END, 0,"
                    " CASE WHEN i % 50 = 0 THEN 1 END FROM generate_series(1, $1::bigint) AS i",
                "INSERT INTO record_macs (record_id, port, mac) SELECT id, 0, mac FROM records",
            },
            {std::to_string(perf::kViewRecords), std::to_string(static_cast<int64_t>(std::time(nullptr))),
             std::to_string(perf::kViewSpacing)});
        if (!filled) return;
        auto opened = ledger::OpenLedger(db_.location(), ledger::OpenMode::ReadOnly);
        if (!opened) {
            perf::fail(state, opened.error().message);
            return;
        }
        ledger_ = std::move(*opened);
    }

    ledger::Ledger *db() { return ledger_.get(); }

private:
    // Declared before ledger_, so destroyed after it: the view's connection is gone when the
    // database is dropped.
    perf::PgDatabase db_;
    std::unique_ptr<ledger::Ledger> ledger_;
};

ledger::Ledger *PgView(benchmark::State &state)
{
    // Built with the state of the first call. Later calls get the same pointer, or the same null
    // if that build failed.
    static PgViewLedger ledger(state);
    return ledger.db();
}

// Runs during static initialization, so the benchmarks are known before main runs them. An empty
// variable counts as unset.
const bool kPgViewRegistered = [] {
    const char *server = std::getenv(perf::kPgServerVariable);
    if (server == nullptr || *server == '\0') return false;
    perf::RegisterViewBenchmarks("postgresql", PgView);
    return true;
}();

}  // namespace
