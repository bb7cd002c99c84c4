// Like BENCHMARK_MAIN, but a benchmark that failed (a run that did not end
// well, a bus time over its budget) fails the process, so CTest sees it.
#include <benchmark/benchmark.h>

#include "harness.h"

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    size_t ran = benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return ran == 0 || perf::any_failed() ? 1 : 0;
}
