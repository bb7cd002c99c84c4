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
        perf::OnBench bench(state, part);
        const sim::Eeprom93 *eeprom = bench.eeprom();
        if (eeprom == nullptr) break;
        uint16_t words[256] = {};
        const uint64_t before = bench.machine().now_ns();
        const uint8_t ok = part.eecd ? InImagedw(words) : (InImageb(words), 1);
        read_us = perf::us_since(bench.machine(), before);
        if (!ok || !perf::holds(*eeprom, words, part.words)) {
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
PERF_ON_EACH_PART(BM_ReadBack);

}  // namespace
