// Simulated bus time of a whole image write next to the budget that the
// pacing figures allow. The simulated clock moves only with port accesses, so
// these figures are exact and the same on every host.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>

#include "budget.h"
#include "harness.h"
#include "image/image.h"
#include "part_of.h"
#include "seeprom/seeprom.h"

namespace {

void BM_BusTime(benchmark::State &state, const perf::Part &part)
{
    double bus_us = 0, budget_us = 0, word_budget_us = 0, reads = 0;
    for (auto _ : state) {
        perf::OnBench bench(state, part);
        const sim::Eeprom93 *eeprom = bench.eeprom();
        if (eeprom == nullptr) break;
        uint16_t image[kImageWords] = {};
        if (!ReadImage(perf::example(part.eep).c_str(), image)) {
            perf::fail(state, "no template");
            break;
        }
        const double cycle = eeprom->write_cycle_us;
        const uint64_t before = bench.machine().now_ns();
        const uint8_t ok = part.eecd ? WriteDatadw(image) : WriteDatab(image);
        bus_us = perf::us_since(bench.machine(), before);
        if (!ok || !perf::holds(*eeprom, image, part.words)) {
            perf::fail(state, "the image was not written");
            break;
        }
        budget_us = budget::WriteUs(part.words, part.eecd, cycle);
        word_budget_us = budget::WordUs(part.words == 256, part.eecd, cycle).total();
        reads = budget::DoReads(cycle, part.eecd);
        // Anything beyond a poll per word, either way, is time the pacing does
        // not account for (or a budget that no longer describes it).
        if (std::fabs(bus_us - budget_us) > part.words * budget::PollUs(part.eecd)) {
            char why[128];
            std::snprintf(why, sizeof why, "bus time %.0f us against a budget of %.0f us", bus_us, budget_us);
            perf::fail(state, why);
            break;
        }
    }
    if (state.error_occurred()) return;
    state.counters["bus_ms"] = bus_us / 1000.0;
    state.counters["budget_ms"] = budget_us / 1000.0;
    state.counters["ratio"] = bus_us / budget_us;
    state.counters["us/word"] = bus_us / part.words;
    state.counters["budget_us/word"] = word_budget_us;
    state.counters["DO_reads/word"] = reads;
    char label[128];
    std::snprintf(label, sizeof label, "bus %.3f ms / budget %.3f ms = %.5f", bus_us / 1000.0, budget_us / 1000.0,
                  bus_us / budget_us);
    state.SetLabel(label);
}
PERF_ON_EACH_PART(BM_BusTime);

}  // namespace
