// Host cost of simulated port accesses. A programming run of a 256-word part
// makes about 1.5 million of them, most to port 0x80, and should cost the
// host well under 50 ms: tens of nanoseconds an access.
#include <benchmark/benchmark.h>

#include "bench.h"

namespace {

constexpr const char *kBench = R"({"functions": [
  {"bus": 0, "device": 3, "vendor_id": "0x8086", "device_id": "0x1229",
   "config": {"0x14": "0x0000E001"}, "eeprom_port": {"style": "byte", "bar": "0x14", "offset": "0x0E"},
   "eeprom": {"words": 64}},
  {"bus": 1, "device": 0, "vendor_id": "0x8086", "device_id": "0x1010",
   "config": {"0x20": "0x0000D001"}, "eeprom_port": {"style": "eecd", "bar": "0x20"},
   "eeprom": {"words": 256}}]})";

void BM_Delay20(benchmark::State &state)
{
    auto m = simtest::attach_machine(kBench);
    for (auto _ : state) Delay(20);
    state.SetItemsProcessed(state.iterations() * 40);
}
BENCHMARK(BM_Delay20);

void BM_EecdReadModifyWrite(benchmark::State &state)
{
    auto m = simtest::attach_machine(kBench);
    EEPORT = 0xD000;
    myoutpdw(0x10, simtest::REQ);
    for (auto _ : state) {
        uint32_t v = myinpdw(0x10);
        myoutpdw(0x10, (v ^ simtest::SK) & 0x47);
    }
    state.SetItemsProcessed(state.iterations() * 4);
}
BENCHMARK(BM_EecdReadModifyWrite);

void BM_ByteRegisterClock(benchmark::State &state)
{
    auto m = simtest::attach_machine(kBench);
    for (auto _ : state) {
        myoutpb(0xE00E, simtest::CS | simtest::SK);
        benchmark::DoNotOptimize(myinpb(0xE00E));
        myoutpb(0xE00E, simtest::CS);
    }
    state.SetItemsProcessed(state.iterations() * 3);
}
BENCHMARK(BM_ByteRegisterClock);

// Reading the whole 256-word part the way software bit-bangs it, with the
// line delays a real run puts between clock edges.
class PacedWire : public simtest::EecdWire {
public:
    PacedWire() : EecdWire(simtest::REQ) {}
    void set(uint32_t lines) override
    {
        EecdWire::set(lines);
        Delay(10);
    }
};

void BM_Read256WordsPaced(benchmark::State &state)
{
    auto m = simtest::attach_machine(kBench);
    EEPORT = 0xD000;
    PacedWire wire;
    uint64_t before = m->port_accesses();
    for (auto _ : state)
        for (unsigned a = 0; a < 256; ++a) benchmark::DoNotOptimize(wire.read_word(8, a));
    state.counters["accesses"] = static_cast<double>(m->port_accesses() - before) / state.iterations();
}
BENCHMARK(BM_Read256WordsPaced)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
