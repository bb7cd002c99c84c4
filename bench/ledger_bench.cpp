// What the ledger adds to a programming run: the backup read of the whole
// part before EWEN, in simulated bus time next to the image write's, and the
// ledger's own host time per run on a real SQLite file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "harness.h"
#include "image/image.h"
#include "ledger/ledger.h"
#include "ledger/text.h"
#include "ledger_file.h"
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

// What one programming run asks of the ledger: open it (schema check and the
// write test), reserve a new address against every record, close the record.
void BM_LedgerPerRun(benchmark::State &state)
{
    const std::string path = perf::FilledLedger(state, state.range(0));
    if (path.empty()) return;
    perf::LedgerRuns(state, path);
    std::filesystem::remove_all(std::filesystem::path(path).parent_path());
}
BENCHMARK(BM_LedgerPerRun)
    ->ArgName("records")
    ->Arg(0)
    ->Arg(perf::LedgerRecords("MACSTAMP_BENCH_RUN_RECORDS", 100000))
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
