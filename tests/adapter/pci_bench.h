// Machine files for tests of the PCI scan: functions placed anywhere in
// configuration space, with the BAR values a test needs.
#pragma once
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace bench {

inline std::string Hex(uint32_t v, int digits)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%0*X", digits, v);
    return buf;
}

struct PciFunction {
    int bus = 0;
    int device = 0;
    int function = 0;
    uint16_t vendor_id = 0x8086;
    uint16_t device_id = 0;
    std::map<uint8_t, uint32_t> config;  // dwords by offset
    // Optional EEPROM wiring: "byte" or "eecd", at the BAR of that offset.
    std::string style;
    uint8_t bar = 0;
    uint8_t offset = 0;
    int words = 64;
};

inline nlohmann::json FunctionDoc(const PciFunction &f)
{
    // Unsigned, as a machine file read from disk holds them.
    nlohmann::json j = {{"bus", static_cast<unsigned>(f.bus)},
                        {"device", static_cast<unsigned>(f.device)},
                        {"function", static_cast<unsigned>(f.function)},
                        {"vendor_id", Hex(f.vendor_id, 4)},
                        {"device_id", Hex(f.device_id, 4)}};
    nlohmann::json config = nlohmann::json::object();
    for (auto [off, v] : f.config) config[Hex(off, 2)] = Hex(v, 8);
    j["config"] = config;
    if (!f.style.empty()) {
        j["eeprom_port"] = {{"style", f.style}, {"bar", Hex(f.bar, 2)}};
        if (f.style == "byte") j["eeprom_port"]["offset"] = Hex(f.offset, 2);
        j["eeprom"] = {{"words", static_cast<unsigned>(f.words)}};
    }
    return j;
}

inline nlohmann::json MachineDoc(const std::vector<PciFunction> &functions)
{
    nlohmann::json list = nlohmann::json::array();
    for (const auto &f : functions) list.push_back(FunctionDoc(f));
    return {{"functions", list}};
}

// Configuration address of register 0 of bus:device.0, as the scan writes it.
constexpr uint32_t ConfigAddress(int bus, int device)
{
    return 0x80000000u | static_cast<uint32_t>(bus) << 16 | static_cast<uint32_t>(device) << 11;
}

}  // namespace bench
