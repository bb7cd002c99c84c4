// The ledger's own host time per programming run on a PostgreSQL server,
// next to BM_LedgerPerRun on SQLite: connect, check the schema and the
// rights, reserve a new address against every record, close the record.
// Runs only when MACSTAMP_BENCH_POSTGRESQL names a server's database the
// benchmark may create databases from (docs/performance.md).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "harness.h"
#include "ledger/ledger.h"
#include "ledger_runs.h"
#include "pg_database.h"

namespace {

// A fresh ledger holding `records` landed boards.
std::unique_ptr<perf::PgDatabase> Filled(benchmark::State &state, const std::string &server, int64_t records)
{
    auto db = std::make_unique<perf::PgDatabase>(state, server, "runs");
    if (db->location().empty()) return db;
    db->Fill(state,
             {
                 "INSERT INTO records (started_at, ended_at, station, program_version, pci_location, vendor_id,"
                 " device_id, eeprom_words, template_path, previous_image, mac, outcome, word_reached, exit_status)"
                 " SELECT '2026-12-16T08:00:00Z', '2026-12-16T08:00:01Z', 'bench-1', 'V0.8', '00:03.0', 32902, 4649,"
                 " 64, '/bench/82559-64.eep', '', '02:00:' || concat_ws(':',"
                 " upper(lpad(to_hex((i >> 24) & 255), 2, '0')), upper(lpad(to_hex((i >> 16) & 255), 2, '0')),"
                 " upper(lpad(to_hex((i >> 8) & 255), 2, '0')), upper(lpad(to_hex(i & 255), 2, '0'))),"
                 " 'programmed', 64, 0"
                 " FROM generate_series(1, $1::bigint) AS i",
                 // Each board's address where the guard looks for it.
                 "INSERT INTO record_macs (record_id, port, mac) SELECT id, 0, mac FROM records",
             },
             {std::to_string(records)});
    return db;
}

void BM_PgLedgerPerRun(benchmark::State &state, const std::string &server)
{
    auto db = Filled(state, server, state.range(0));
    if (db->location().empty()) return;
    perf::LedgerRuns(state, db->location());
}

const bool kRegistered = [] {
    const char *server = std::getenv(perf::kPgServerVariable);
    if (server == nullptr || *server == '\0') return false;
    benchmark::RegisterBenchmark("BM_PgLedgerPerRun", BM_PgLedgerPerRun, std::string(server))
        ->ArgName("records")
        ->Arg(0)
        ->Arg(100000)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace
