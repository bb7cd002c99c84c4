// macstamp-ledger list over a line's years of records, as whole processes
// beside the sqlite3 shell's own dump of the same file: the time and the peak
// memory of each, and the listing of one address.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"
#include "ledger/ledger.h"
#include "ledger_file.h"

namespace {

constexpr const char *kSqliteShell = "/usr/bin/sqlite3";

int64_t ListedRecords() { return perf::LedgerRecords("MACSTAMP_BENCH_LIST_RECORDS", 200000); }

// One ledger for every listing benchmark, each record with a whole 64-word
// image before and after, as a real run leaves it; removed at exit.
class ListedLedger {
public:
    static const std::string &Path(benchmark::State &state)
    {
        static ListedLedger ledger(state);
        return ledger.path_;
    }
    ~ListedLedger()
    {
        if (!path_.empty()) std::filesystem::remove_all(std::filesystem::path(path_).parent_path());
    }

private:
    explicit ListedLedger(benchmark::State &state)
    {
        std::string image;
        for (int i = 0; i < 64; ++i) image += (i ? " " : "") + std::string("3F1A");
        path_ = perf::FilledLedger(state, ListedRecords(), image);
    }
    std::string path_;
};

// What one process cost, as the kernel accounts it.
struct ProcessCost {
    bool ok = false;  // started, and ended with status 0
    double seconds = 0;
    double cpu_seconds = 0;  // user and system
    double peak_mb = 0;
};

// argv[0] run with argv, its standard output thrown away.
ProcessCost RunProcess(const std::vector<std::string> &argv)
{
    std::vector<char *> args;
    for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    ProcessCost cost;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return cost;
    int status = 0;
    rusage use{};
    if (wait4(pid, &status, 0, &use) != pid) return cost;
    cost.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cost.cpu_seconds = static_cast<double>(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
                       static_cast<double>(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
    // The kernel counts the spawning process's own resident size in (the
    // child starts in its memory), so this is an upper bound.
    cost.peak_mb = static_cast<double>(use.ru_maxrss) / 1024.0;
    cost.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return cost;
}

// `list --format FORMAT` of every record against `sqlite3 -FORMAT` of the
// records table: the listing's time is the benchmark's, the shell's and the
// ratio are counters, and so is each one's peak memory.
void BM_LedgerList(benchmark::State &state, const char *format)
{
    const std::string &path = ListedLedger::Path(state);
    if (path.empty()) return;
    if (access(kSqliteShell, X_OK) != 0) {
        state.SkipWithError("no sqlite3 shell (Debian package sqlite3)");
        return;
    }
    double tool_s = 0, shell_s = 0, tool_mb = 0, shell_mb = 0;
    for (auto _ : state) {
        const ProcessCost tool = RunProcess({MACSTAMP_LEDGER_PATH, "--ledger", path, "list", "--format", format});
        const ProcessCost shell =
            RunProcess({kSqliteShell, std::string("-") + format, path, "SELECT * FROM records ORDER BY id"});
        if (!tool.ok || !shell.ok) {
            perf::fail(state, tool.ok ? "sqlite3 failed" : "macstamp-ledger list failed");
            break;
        }
        state.SetIterationTime(tool.seconds);
        tool_s += tool.seconds;
        shell_s += shell.seconds;
        tool_mb = std::max(tool_mb, tool.peak_mb);
        shell_mb = std::max(shell_mb, shell.peak_mb);
    }
    if (state.error_occurred()) return;
    state.counters["records"] = static_cast<double>(ListedRecords());
    state.counters["sqlite3_s"] = shell_s / static_cast<double>(state.iterations());
    state.counters["ratio"] = tool_s / shell_s;
    state.counters["peak_MB"] = tool_mb;
    state.counters["sqlite3_peak_MB"] = shell_mb;
}
BENCHMARK_CAPTURE(BM_LedgerList, json, "json")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LedgerList, csv, "csv")->UseManualTime()->Unit(benchmark::kMillisecond);

// `list --mac` of the newest record: the whole process, opening the ledger
// and checking its schema included; its CPU time is a counter, since on a
// busy machine the wall time is mostly waiting for a processor.
void BM_LedgerListMac(benchmark::State &state)
{
    const std::string &path = ListedLedger::Path(state);
    if (path.empty()) return;
    const std::string mac = perf::FilledMac(ListedRecords());
    double peak_mb = 0, cpu_s = 0;
    for (auto _ : state) {
        const ProcessCost tool = RunProcess({MACSTAMP_LEDGER_PATH, "--ledger", path, "list", "--mac", mac});
        if (!tool.ok) {
            perf::fail(state, "macstamp-ledger list --mac failed");
            break;
        }
        state.SetIterationTime(tool.seconds);
        cpu_s += tool.cpu_seconds;
        peak_mb = std::max(peak_mb, tool.peak_mb);
    }
    if (state.error_occurred()) return;
    state.counters["cpu_ms"] = 1000.0 * cpu_s / static_cast<double>(state.iterations());
    state.counters["peak_MB"] = peak_mb;
}
BENCHMARK(BM_LedgerListMac)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same listing's query alone, on a ledger open for reading: the address
// index looked up and the record read with its addresses.
void BM_LedgerListMacQuery(benchmark::State &state)
{
    const std::string &path = ListedLedger::Path(state);
    if (path.empty()) return;
    auto db = ledger::OpenLedger(path, ledger::OpenMode::ReadOnly);
    if (!db) {
        perf::fail(state, db.error().message);
        return;
    }
    ledger::ListFilter filter;
    filter.mac = perf::FilledMac(ListedRecords());
    for (auto _ : state) {
        int64_t found = 0;
        const ledger::Status listed = (*db)->Each(filter, [&found](const ledger::Record &) -> ledger::Status {
            ++found;
            return ledger::Ok();
        });
        if (!listed || found != 1) {
            perf::fail(state, "the address was not found once");
            break;
        }
    }
}
BENCHMARK(BM_LedgerListMacQuery)->Unit(benchmark::kMicrosecond);

}  // namespace
