// Host cost of whole runs: `-a N -i <template> [-d]` through macstamp_main,
// the entry point of the tool itself, on a fresh default bench each iteration.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "harness.h"
#include "run/run.h"
#include "tests/support/argv.h"
#include "tests/support/console.h"

namespace {

void BM_Run(benchmark::State &state, const perf::Part &part, bool dump)
{
    const std::string eep = perf::example(part.eep);
    std::vector<std::string> args{"-a", part.adapter, "-i", eep};
    if (dump) args.emplace_back("-d");
    test::Argv argv("macstamp", args);

    test::Console console(perf::kMacLine, test::Output::Discard);
    if (!console.ok()) {
        perf::fail(state, "cannot redirect the console");
        return;
    }
    double accesses = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto machine = perf::fresh_machine(state);
        if (!machine) break;
        ResetProgramState();
        console.rewind();
        sim::attach(machine.get());
        state.ResumeTiming();

        int status = macstamp_main(argv.argc(), argv.argv());

        state.PauseTiming();
        sim::attach(nullptr);
        accesses += static_cast<double>(machine->port_accesses());
        if (status != kExitOk) {
            perf::fail(state, "run ended with status " + std::to_string(status));
            break;
        }
        state.ResumeTiming();
    }
    if (state.iterations() == 0) return;
    const double per_run = accesses / static_cast<double>(state.iterations());
    state.counters["accesses"] = per_run;
    // Port accesses simulated per second of host CPU time.
    state.counters["accesses/s"] = benchmark::Counter(accesses, benchmark::Counter::kIsRate);
}
BENCHMARK_CAPTURE(BM_Run, program_dump_byte_64, perf::kByte64, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Run, program_dump_eecd_256, perf::kEecd256, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Run, program_eecd_256, perf::kEecd256, false)->Unit(benchmark::kMillisecond);

// The machine each iteration above starts from, measured on its own.
void BM_DefaultBenchMachine(benchmark::State &state)
{
    for (auto _ : state) benchmark::DoNotOptimize(perf::fresh_machine(state));
}
BENCHMARK(BM_DefaultBenchMachine)->Unit(benchmark::kMicrosecond);

}  // namespace
