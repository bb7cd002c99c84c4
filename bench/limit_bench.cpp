// One word's time on the simulated bus, step by step, next to the part's own
// limit: the WRITE clocked at 2 MHz and the write cycle.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "budget.h"
#include "harness.h"
#include "part_of.h"
#include "seeprom/seeprom.h"

namespace {

constexpr uint8_t kWrite = 0xA0;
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
    auto us_since = [&m](uint64_t &t) {
        uint64_t now = m.now_ns();
        double d = static_cast<double>(now - t) / 1000.0;
        t = now;
        return d;
    };
    ClearBus();
    WEnable();
    uint64_t t = m.now_ns();
    uint8_t ok;
    if constexpr (sizeof(Image) == 1) {
        OutOPCode559(kWrite, &image);
        s.instruction = us_since(t);
        OutAddress559(kAddress, &image);
        s.address = us_since(t);
        OutData559(kValue, &image);
        s.data = us_since(t);
        ok = WaitUntilOKb(&image);
    } else {
        OutOPCode544(kWrite, &image);
        s.instruction = us_since(t);
        OutAddress544(kAddress, &image);
        s.address = us_since(t);
        OutData544(kValue, &image);
        s.data = us_since(t);
        ok = WaitUntilOKdw(&image);
    }
    s.wait = us_since(t);
    WDisable();
    ClearBus();
    return ok == 1;
}

void BM_WordVsLimit(benchmark::State &state, const perf::Part &part)
{
    Steps s;
    double cycle = 0;
    for (auto _ : state) {
        auto machine = perf::fresh_machine(state);
        if (!machine) break;
        sim::attach(machine.get());
        sim::Eeprom93 *eeprom = nullptr;
        bool ok = perf::select(state, part) && (eeprom = perf::part_of_current(*machine)) != nullptr;
        if (ok) {
            cycle = eeprom->write_cycle_us;
            if (part.eecd) {
                uint32_t image;
                ok = AcquireEECD(&image) && TimeWord(*machine, image, s);
                ReleaseEECD();
            } else {
                ok = TimeWord<uint8_t>(*machine, 0, s);
            }
            ok = ok && eeprom->words()[kAddress] == kValue;
        }
        sim::attach(nullptr);
        if (!ok) {
            if (!state.error_occurred()) perf::fail(state, "the word was not written");
            break;
        }
    }
    if (state.error_occurred()) return;
    const bool eight = part.words == 256;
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
BENCHMARK_CAPTURE(BM_WordVsLimit, byte_64, perf::kByte64)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WordVsLimit, eecd_256, perf::kEecd256)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
