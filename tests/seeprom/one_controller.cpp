/*
 * Sets up the simulated controller for the EEPROM tests and turns the part's command log into
 * lists and text they can check. Load describes one controller, builds a machine from that
 * description, attaches it and sets the globals the tested code reads, so a test may call it again
 * for each case. TearDown detaches the machine and puts the geometry globals back to a 64-word
 * part.
 */
#include "one_controller.h"

#include <iterator>

#include <nlohmann/json.hpp>

#include "adapter/adapter.h"
#include "hw/hw.h"
#include "seeprom/seeprom.h"
#include "support/machine_doc.h"

namespace seeprom_test {

const char *Name(Flavour f) { return f == Flavour::Byte ? "byte" : "eecd"; }

const std::vector<PartKind> &EveryPart()
{
    static const std::vector<PartKind> parts = {
        {Flavour::Byte, 64}, {Flavour::Byte, 256}, {Flavour::Eecd, 64}, {Flavour::Eecd, 256}};
    return parts;
}

// Letters and digits only, as GoogleTest requires of parameter names.
std::string PartName(const testing::TestParamInfo<PartKind> &param_info)
{
    const PartKind &p = param_info.param;
    return std::string(p.flavour == Flavour::Byte ? "Byte" : "Eecd") + std::to_string(p.words);
}

std::vector<sim::EepromCommand> Commands(const sim::Eeprom93 &e)
{
    std::vector<sim::EepromCommand> out;
    for (const auto &c : e.commands())
        if (c.kind != sim::EepromCommand::Kind::StatusBusy && c.kind != sim::EepromCommand::Kind::StatusReady)
            out.push_back(c);
    return out;
}

std::string Describe(const std::vector<sim::EepromCommand> &cmds)
{
    // Indexed by the numeric value of the kind, so the order must match the enum. A kind past the
    // end prints as "?".
    static const char *const names[] = {"Read", "Write",   "Ewen",      "Ewds",       "Erase",       "Eral",
                                        "Wral", "Refused", "Malformed", "StatusBusy", "StatusReady", "Timing"};
    std::string s;
    for (const auto &c : cmds) {
        auto k = static_cast<size_t>(c.kind);
        s += k < std::size(names) ? names[k] : "?";
        s += "(" + std::to_string(c.address) + "," + std::to_string(c.data) + c.detail + ") ";
    }
    return s;
}

sim::Machine &BenchTest::Load(Flavour flavour, unsigned words, std::vector<std::string> faults,
                              std::vector<uint16_t> data, int grant_after)
{
    test::PciFunction fn =
        flavour == Flavour::Byte ? test::Nic8255x(0, 3, 0x0000E001) : test::NicEecd(0, 3, 0x100E, 0x0000D001, 0, 0x18);
    fn.words = static_cast<int>(words);
    fn.faults = std::move(faults);
    fn.data = std::move(data);
    fn.grant_after = grant_after;
    if (flavour == Flavour::Byte) {
        EEPORT = kBytePort;
        NIC_Type = 0;
    } else {
        EEPORT = kIoAddr;
        NIC_Type = 3;
    }
    std::string error;
    machine_ = sim::Machine::from_json(test::MachineDoc({fn}), error);
    // The function returns a reference, so it cannot go on without a machine.
    if (!machine_) {
        ADD_FAILURE() << error;
        std::abort();
    }
    sim::attach(machine_.get());
    ROMSize = static_cast<uint16_t>(words);
    // Type 1 selects eight address bits, type 0 six.
    EEPROM_Type = words == 256 ? 1 : 0;
    return *machine_;
}

void BenchTest::TearDown()
{
    // Runs before the fixture destroys machine_, so no pointer to a dead machine stays attached.
    sim::attach(nullptr);
    ROMSize = 64;
    EEPROM_Type = 0;
}

}  // namespace seeprom_test
