// What the ledger adds to a programming run: the backup read of the whole
// part before EWEN, in simulated bus time next to the image write's, and the
// ledger's own host time per run on a real SQLite file.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "harness.h"
#include "image/image.h"
#include "ledger/ledger.h"
#include "ledger/text.h"
#include "ledger_runs.h"
#include "seeprom/seeprom.h"

namespace {

// The backup read may cost at most this share of the image write's bus time.
constexpr double kBackupShareLimit = 0.20;

void BM_BackupRead(benchmark::State &state, const perf::Part &part)
{
    double read_us = 0, write_us = 0;
    for (auto _ : state) {
        perf::OnBench bench(state, part);
        if (bench.eeprom() == nullptr) break;
        uint16_t backup[kImageWords] = {};
        uint16_t image[kImageWords] = {};
        if (!ReadImage(perf::example(part.eep).c_str(), image)) {
            perf::fail(state, "no template");
            break;
        }
        const uint64_t t0 = bench.machine().now_ns();
        const uint8_t read = part.eecd ? InImagedw(backup) : (InImageb(backup), 1);
        read_us = perf::us_since(bench.machine(), t0);
        const uint64_t t1 = bench.machine().now_ns();
        const uint8_t written = part.eecd ? WriteDatadw(image) : WriteDatab(image);
        write_us = perf::us_since(bench.machine(), t1);
        if (!read || !written) {
            perf::fail(state, "the part was not read or not written");
            break;
        }
        if (read_us > kBackupShareLimit * write_us) {
            char why[128];
            std::snprintf(why, sizeof why, "backup read %.0f us is over 20 %% of the write's %.0f us", read_us,
                          write_us);
            perf::fail(state, why);
            break;
        }
    }
    if (state.error_occurred()) return;
    perf::report_read_share(state, read_us, write_us);
}
PERF_ON_EACH_PART(BM_BackupRead);

// A ledger file in a fresh directory, holding `records` programmed boards.
std::string FilledLedger(benchmark::State &state, int64_t records)
{
    char dir[] = "/tmp/macstamp-ledger-bench-XXXXXX";
    if (mkdtemp(dir) == nullptr) {
        perf::fail(state, "no temporary directory");
        return {};
    }
    const std::string path = std::string(dir) + "/ledger.db";
    if (!ledger::OpenLedger(path, ledger::OpenMode::Create)) {
        perf::fail(state, "ledger not created");
        return {};
    }
    sqlite3 *db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_stmt *fill = nullptr;
    // Distinct addresses 02:00:xx:xx:xx:xx, all landed, one transaction.
    sqlite3_prepare_v2(db,
                       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1)"
                       " INSERT INTO records (started_at, ended_at, station, program_version, pci_location,"
                       " vendor_id, device_id, eeprom_words, template_path, previous_image, mac, outcome,"
                       " word_reached, exit_status)"
                       " SELECT '2026-12-16T08:00:00Z', '2026-12-16T08:00:01Z', 'bench-1', 'V0.8', '00:03.0',"
                       " 32902, 4649, 64, '/bench/82559-64.eep', '', printf('02:00:%02X:%02X:%02X:%02X',"
                       " (i >> 24) & 255, (i >> 16) & 255, (i >> 8) & 255, i & 255), 'programmed', 64, 0 FROM n",
                       -1, &fill, nullptr);
    sqlite3_bind_int64(fill, 1, records);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    if (records > 0 && sqlite3_step(fill) != SQLITE_DONE) perf::fail(state, sqlite3_errmsg(db));
    // Each board's address where the guard looks for it.
    if (sqlite3_exec(db, "INSERT INTO record_macs (record_id, port, mac) SELECT id, 0, mac FROM records", nullptr,
                     nullptr, nullptr) != SQLITE_OK)
        perf::fail(state, sqlite3_errmsg(db));
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_finalize(fill);
    sqlite3_close(db);
    return path;
}

// What one programming run asks of the ledger: open it (schema check and the
// write test), reserve a new address against every record, close the record.
void BM_LedgerPerRun(benchmark::State &state)
{
    const std::string path = FilledLedger(state, state.range(0));
    if (path.empty()) return;
    perf::LedgerRuns(state, path);
    std::filesystem::remove_all(std::filesystem::path(path).parent_path());
}
BENCHMARK(BM_LedgerPerRun)->ArgName("records")->Arg(0)->Arg(100000)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
