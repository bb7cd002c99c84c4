#include "harness.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iostream>

#include <nlohmann/json.hpp>

#include "adapter/adapter.h"
#include "hw/hw.h"
#include "run/run.h"
#include "run/settings.h"
#include "seeprom/seeprom.h"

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
    if (ROMSize != part.words) {
        fail(state, "part size detected as " + std::to_string(ROMSize) + " words");
        return false;
    }
    return true;
}

Console::Console(const std::string &input)
{
    char path[] = "/tmp/macstamp-bench-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) return;
    path_ = path;
    bool written = write(fd, input.data(), input.size()) == static_cast<ssize_t>(input.size());
    close(fd);
    int in = open(path, O_RDONLY);
    int out = open("/dev/null", O_WRONLY);
    if (!written || in < 0 || out < 0) {
        if (in >= 0) close(in);
        if (out >= 0) close(out);
        return;
    }
    // Whatever the reporter has buffered must reach the real output first.
    std::cout.flush();
    std::fflush(stdout);
    saved_in_ = dup(STDIN_FILENO);
    saved_out_ = dup(STDOUT_FILENO);
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    close(in);
    close(out);
    ok_ = saved_in_ >= 0 && saved_out_ >= 0;
    rewind();
}

void Console::rewind()
{
    // Drops what stdio has buffered or pushed back and starts the file again.
    std::fseek(stdin, 0, SEEK_SET);
    std::clearerr(stdin);
}

Console::~Console()
{
    std::fflush(stdout);
    if (saved_out_ >= 0) {
        dup2(saved_out_, STDOUT_FILENO);
        close(saved_out_);
    }
    if (saved_in_ >= 0) {
        dup2(saved_in_, STDIN_FILENO);
        close(saved_in_);
        rewind();
    }
    if (!path_.empty()) unlink(path_.c_str());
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
    g_messages.push_back(why);
    state.SkipWithError(g_messages.back().c_str());
}

bool any_failed() { return g_failed; }

}  // namespace perf
