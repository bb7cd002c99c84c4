// The machine file of macstamp-sim: read and parsed, built into a machine,
// written back, and scanned by the tool as macstamp-sim would run it.
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "harness.h"
#include "run/run.h"
#include "sim/machine.h"
#include "sim/machine_file.h"
#include "targets.h"

namespace fuzz {

int MachineFile(const uint8_t *data, size_t size)
{
    const std::string path = WriteTemp("machine", std::string(reinterpret_cast<const char *>(data), size));
    nlohmann::json doc;
    std::string error;
    const sim::FileRead read = sim::read_machine_file(path, doc, error);
    if (read != sim::FileRead::Loaded) {
        Require(read == sim::FileRead::Failed && !error.empty());
        return 0;
    }
    std::unique_ptr<sim::Machine> machine = sim::Machine::from_json(doc, error);
    if (!machine) {
        Require(!error.empty());
        return 0;
    }
    // What is saved after a run must load again as the same machine.
    const std::string saved = sim::format_machine_file(machine->to_json());
    nlohmann::json again = nlohmann::json::parse(saved, nullptr, false);
    Require(!again.is_discarded());
    std::string error2;
    Require(sim::Machine::from_json(again, error2) != nullptr);

    // The scan and the size detection over whatever the bench holds.
    ResetProgramState();
    test::Argv argv("macstamp", {"-a", "0"});
    sim::attach(machine.get());
    int status;
    {
        Console console("");
        status = macstamp_main(argv.argc(), argv.argv());
    }
    sim::attach(nullptr);
    Require(status == kExitOk || status == kExitNoAdapter);
    return 0;
}

}  // namespace fuzz
