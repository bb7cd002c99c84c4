// A one-controller simulated machine for the EEPROM protocol tests, with the
// current-adapter globals set as adapter selection and size detection would.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/machine.h"

namespace seeprom_test {

enum class Flavour { Byte, Eecd };

constexpr uint16_t kBytePort = 0xE00E;  // BAR 0xE001 + 0x0E
constexpr uint16_t kIoAddr = 0xD000;    // BAR 0xD001
constexpr uint16_t kIoData = kIoAddr + 4;

const char *Name(Flavour f);

// Commands the part decoded, without the ready/busy status checks.
std::vector<sim::EepromCommand> Commands(const sim::Eeprom93 &e);
std::string Describe(const std::vector<sim::EepromCommand> &cmds);

class BenchTest : public ::testing::Test {
protected:
    // Builds and attaches the machine and makes its controller current;
    // ROMSize and EEPROM_Type are set to the part's geometry.
    // data: the part's first words (the rest erased); grant_after: EECD
    // reads before the controller grants.
    sim::Machine &Load(Flavour flavour, unsigned words = 64, std::vector<std::string> faults = {},
                       std::vector<uint16_t> data = {}, int grant_after = 0);
    sim::Eeprom93 &Eeprom() { return *machine_->eeprom(0); }
    uint32_t Eecd() const { return machine_->eecd(0); }
    void TearDown() override;

    std::unique_ptr<sim::Machine> machine_;
};

// Each register flavour with each part size.
struct PartKind {
    Flavour flavour;
    unsigned words;
};
const std::vector<PartKind> &EveryPart();
std::string PartName(const testing::TestParamInfo<PartKind> &param_info);  // "Byte64", "Eecd256"

class EveryPartTest : public BenchTest, public ::testing::WithParamInterface<PartKind> {};

}  // namespace seeprom_test
