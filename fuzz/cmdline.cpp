// The command line: whole runs of macstamp_main on the default bench.
#include <strings.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "harness.h"
#include "run/run.h"
#include "settings/settings.h"
#include "sim/machine.h"
#include "targets.h"

namespace fuzz {

namespace {

constexpr size_t kMaxArgs = 32;
constexpr char kInputMark = '\x01';

const nlohmann::json &Bench()
{
    static const nlohmann::json doc = sim::Machine::default_bench();
    return doc;
}

// A text setting must still be terminated within its capacity.
template <size_t N>
bool Terminated(const char (&text)[N])
{
    return std::memchr(text, '\0', N) != nullptr;
}

}  // namespace

int Cmdline(const uint8_t *data, size_t size)
{
    const std::string whole(reinterpret_cast<const char *>(data), size);
    const size_t mark = whole.find(kInputMark);
    const std::string argtext = whole.substr(0, mark);
    const std::string input = mark == std::string::npos ? std::string() : whole.substr(mark + 1);

    std::vector<std::string> args;
    if (!argtext.empty()) {
        for (size_t from = 0;;) {
            const size_t end = argtext.find('\0', from);
            args.push_back(argtext.substr(from, end - from));
            if (end == std::string::npos || args.size() >= kMaxArgs) break;
            from = end + 1;
        }
    }
    // A ledger would be a database file made wherever the fuzzer names it,
    // and so would a --save file; both have tests of their own.
    for (const std::string &a : args)
        if (strcasecmp(a.c_str(), "--ledger") == 0 || strcasecmp(a.c_str(), "--save") == 0) return 0;
    test::Argv argv("macstamp", args);

    ResetProgramState();
    std::string error;
    std::unique_ptr<sim::Machine> machine = sim::Machine::from_json(Bench(), error);
    Require(machine != nullptr);
    sim::attach(machine.get());
    int status;
    {
        Console console(input);
        status = macstamp_main(argv.argc(), argv.argv());
    }
    sim::attach(nullptr);

    Require(status == kExitOk || status == kExitFailed || status == kExitNoAdapter);
    Require(Terminated(prefix) && Terminated(sID) && Terminated(sFakeID) && Terminated(sS));
    // The arguments are only read.
    Require(std::vector<std::string>(argv.texts().begin() + 1, argv.texts().end()) == args);
    return 0;
}

}  // namespace fuzz
