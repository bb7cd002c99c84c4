// One word's time on the simulated bus, step by step, next to the part's own
// limit: the WRITE clocked at 2 MHz and the write cycle.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "budget.h"
#include "harness.h"
#include "seeprom/lines.h"
#include "seeprom/seeprom.h"

namespace {

// 0x25 is word 37, which exists on both the 64-word and the 256-word part.
constexpr uint8_t kAddress = 0x25;
constexpr uint16_t kValue = 0xA5C3;

struct Steps {
    double instruction = 0, address = 0, data = 0, wait = 0;
    double total() const { return instruction + address + data + wait; }
};

// The steps of one word of the image write, each timed on the simulated
// clock, inside the same EWEN / EWDS (and EECD grant) as the write.
template <class Image>
bool TimeWord(sim::Machine &m, Image image, Steps &s)
{
    uint64_t t = 0;
    // Returns the time since the previous lap and starts the next, so the four steps join without
    // gaps and add up to the whole word.
    auto lap = [&m, &t] {
        const double d = perf::us_since(m, t);
        t = m.now_ns();
        return d;
    };
    ClearBus();
    WEnable();
    // Restarted here to keep ClearBus and WEnable out of the instruction's time.
    t = m.now_ns();
    // By the budget this step takes 95 * 2 + 12 = 202 us on the byte register.
    seeprom::OutOPCode(seeprom::kOpWrite, &image);
    s.instruction = lap();
    seeprom::OutAddress(kAddress, &image);
    s.address = lap();
    seeprom::OutData(kValue, &image);
    s.data = lap();
    // The write cycle runs during this wait, so its time lands in s.wait.
    const uint8_t ok = seeprom::WaitUntilOK(&image);
    s.wait = lap();
    // Runs even after a failed wait, so writing is disabled again either way.
    WDisable();
    ClearBus();
    return ok == 1;
}

void BM_WordVsLimit(benchmark::State &state, const perf::Part &part)
{
    Steps s;
    double cycle = 0;
    for (auto _ : state) {
        perf::OnBench bench(state, part);
        const sim::Eeprom93 *eeprom = bench.eeprom();
        if (eeprom == nullptr) break;
        // Copied out because eeprom points into bench, which is gone when the iteration ends.
        cycle = eeprom->write_cycle_us;
        bool ok;
        if (part.eecd) {
            uint32_t image;
            // The word is clocked only once the grant is given; the release below runs in both
            // cases.
            ok = AcquireEECD(&image) && TimeWord(bench.machine(), image, s);
            ReleaseEECD();
        } else {
            // The type is spelled out because a plain 0 would deduce int.
            ok = TimeWord<uint8_t>(bench.machine(), 0, s);
        }
        if (!ok || eeprom->words()[kAddress] != kValue) {
            perf::fail(state, "the word was not written");
            break;
        }
    }
    if (state.error_occurred()) return;
    const bool eight = part.words == 256;
    // For 64 words this is 1 + 1 + 2 + 6 + 16 = 26 clocks, 13 us at 2 MHz, plus the cycle; for 256
    // words it is 28 clocks, 14 us.
    const double limit = budget::LimitUs(eight, cycle);
    const double word = s.total();
    state.counters["word_us"] = word;
    state.counters["limit_us"] = limit;
    state.counters["ratio"] = word / limit;
    state.counters["instruction_%"] = 100 * s.instruction / word;
    state.counters["address_%"] = 100 * s.address / word;
    state.counters["data_%"] = 100 * s.data / word;
    state.counters["wait_%"] = 100 * s.wait / word;
    char label[160];
    std::snprintf(label, sizeof label,
                  "word %.0f us (instr %.0f, addr %.0f, data %.0f, wait %.0f) / limit %.1f us = %.3f", word,
                  s.instruction, s.address, s.data, s.wait, limit, word / limit);
    state.SetLabel(label);
}
// These two cases cover both register flavours and both address widths.
BENCHMARK_CAPTURE(BM_WordVsLimit, byte_64, perf::kByte64)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WordVsLimit, eecd_256, perf::kEecd256)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
