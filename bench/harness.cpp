/*
 * Sets up a simulated machine for each benchmark and collects failures for the whole process.
 * OnBench builds the machine and attaches it before select() runs, so that the adapter calls there
 * work against it. A step that fails goes through fail() and ends the set-up at that point, which
 * leaves eeprom() null, and callers break out of their loop on that.
 */
#include "harness.h"

#include <cstdio>
#include <deque>

#include <nlohmann/json.hpp>

#include "adapter/adapter.h"
#include "hw/hw.h"
#include "part_of.h"
#include "run/run.h"
#include "seeprom/seeprom.h"
#include "settings/settings.h"

namespace perf {

namespace {
bool g_failed = false;
// The library keeps the message's address, so each one lives to the end.
std::deque<std::string> g_messages;
}  // namespace

std::string example(const char *name) { return std::string(MACSTAMP_EXAMPLES) + "/" + name; }

std::unique_ptr<sim::Machine> fresh_machine(benchmark::State &state)
{
    std::string error;
    auto m = sim::Machine::from_json(sim::Machine::default_bench(), error);
    if (!m) fail(state, "default bench: " + error);
    return m;
}

bool select(benchmark::State &state, const Part &part)
{
    ResetProgramState();
    GetBase();
    if (!SetAdapter(part.adapter)) {
        fail(state, std::string("adapter ") + part.adapter + " not selected");
        return false;
    }
    GetEEPROMSize();
    // ROMSize is a global holding the detected size; a part listed with 256 words but detected as
    // 64 stops here.
    if (ROMSize != part.words) {
        fail(state, "part size detected as " + std::to_string(ROMSize) + " words");
        return false;
    }
    return true;
}

OnBench::OnBench(benchmark::State &state, const Part &part) : machine_(fresh_machine(state))
{
    if (!machine_) return;
    sim::attach(machine_.get());
    if (!select(state, part)) return;
    eeprom_ = part_of_current(*machine_);
    if (eeprom_ == nullptr) fail(state, std::string("no part behind adapter ") + part.adapter);
}

void report_read_share(benchmark::State &state, double read_us, double write_us)
{
    state.counters["read_ms"] = read_us / 1000.0;
    state.counters["write_ms"] = write_us / 1000.0;
    state.counters["share"] = read_us / write_us;
    char label[128];
    std::snprintf(label, sizeof label, "read %.3f ms / write %.3f ms = %.1f %%", read_us / 1000.0, write_us / 1000.0,
                  100.0 * read_us / write_us);
    state.SetLabel(label);
}

void fail(benchmark::State &state, const std::string &why)
{
    g_failed = true;
    // A deque's push_back leaves earlier elements where they are, so the pointers already given to
    // SkipWithError stay valid.
    g_messages.push_back(why);
    state.SkipWithError(g_messages.back().c_str());
}

bool any_failed() { return g_failed; }

}  // namespace perf
