// The read-back that ends every image write, measured on its own: the
// sequential read of the whole part (one READ, then 16 clocks a word) that
// the write runs after EWDS, against the bus time of the writing itself.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>

#include "budget.h"
#include "harness.h"
#include "part_of.h"
#include "seeprom/seeprom.h"

namespace {

void BM_ReadBack(benchmark::State &state, const perf::Part &part)
{
    double read_us = 0, write_us = 0;
    for (auto _ : state) {
        auto machine = perf::fresh_machine(state);
        if (!machine) break;
        sim::attach(machine.get());
        sim::Eeprom93 *eeprom = nullptr;
        if (!perf::select(state, part) || (eeprom = perf::part_of_current(*machine)) == nullptr) {
            if (!state.error_occurred()) perf::fail(state, "no part");
            sim::attach(nullptr);
            break;
        }
        uint16_t words[256] = {};
        const uint64_t before = machine->now_ns();
        const uint8_t ok = part.eecd ? InImagedw(words) : (InImageb(words), 1);
        read_us = static_cast<double>(machine->now_ns() - before) / 1000.0;
        sim::attach(nullptr);
        bool same = true;
        for (unsigned i = 0; i < part.words; ++i) same = same && eeprom->words()[i] == words[i];
        if (!ok || !same) {
            perf::fail(state, "the read did not return the part's words");
            break;
        }
        // The writing's bus time: BM_BusTime holds the measured write to
        // this budget within a poll a word.
        write_us = budget::WriteOnlyUs(part.words, part.eecd, eeprom->write_cycle_us);
        // The EECD read takes and gives back the grant; the read-back inside
        // the write does not (it runs in the write's grant).
        const double handshake_us = part.eecd ? 5 * budget::PortsPerReg(true) * budget::kAccessUs : 0;
        if (std::fabs(read_us - handshake_us - budget::ReadBackUs(part.words, part.eecd)) > 1.0) {
            char why[128];
            std::snprintf(why, sizeof why, "read %.0f us against a budget of %.0f us", read_us,
                          budget::ReadBackUs(part.words, part.eecd) + handshake_us);
            perf::fail(state, why);
            break;
        }
        if (read_us > budget::kReadBackShare * write_us) {
            perf::fail(state, "the read-back costs more than 20 % of the write");
            break;
        }
    }
    if (state.error_occurred()) return;
    perf::report_read_share(state, read_us, write_us);
}
BENCHMARK_CAPTURE(BM_ReadBack, byte_64, perf::kByte64)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadBack, eecd_64, perf::kEecd64)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadBack, eecd_256, perf::kEecd256)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
