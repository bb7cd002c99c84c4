// Machine files for tests: PCI functions placed anywhere in configuration
// space, with the BAR values and EEPROM wiring a test needs. The one place
// tests build a machine file from parts.
#pragma once
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/cli.h"

namespace test {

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
    // Optional EEPROM wiring: "byte" or "eecd", at the BAR of that offset,
    // and the part on it.
    std::string style;
    uint8_t bar = 0;
    uint8_t offset = 0;
    int grant_after = 0;         // EECD reads before the controller grants
    int words = 64;              // 0: no part fitted
    std::vector<uint16_t> data;  // the part's first words, the rest erased
    std::vector<std::string> faults;
    int write_cycle_us = 0;  // 0: the part's own
};

// An 8255x with its byte-wide register at I/O BAR 0x14 + 0x0E.
inline PciFunction Nic8255x(int bus, int device, uint32_t bar14)
{
    PciFunction f;
    f.bus = bus;
    f.device = device;
    f.device_id = 0x1229;
    f.config = {{0x14, bar14}};
    f.style = "byte";
    f.bar = 0x14;
    f.offset = 0x0E;
    return f;
}

// An 8254x of device_id with EECD behind the BAR at wired_bar.
inline PciFunction NicEecd(int bus, int device, uint16_t device_id, uint32_t bar18, uint32_t bar20, uint8_t wired_bar)
{
    PciFunction f;
    f.bus = bus;
    f.device = device;
    f.device_id = device_id;
    f.config = {{0x18, bar18}, {0x20, bar20}};
    f.style = "eecd";
    f.bar = wired_bar;
    return f;
}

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
        if (f.grant_after != 0) j["eeprom_port"]["grant_after"] = static_cast<unsigned>(f.grant_after);
    }
    if (!f.style.empty() && f.words != 0) {
        j["eeprom"] = {{"words", static_cast<unsigned>(f.words)}};
        if (!f.data.empty()) {
            nlohmann::json data = nlohmann::json::array();
            for (uint16_t w : f.data) data.push_back(Hex(w, 4));
            j["eeprom"]["data"] = data;
        }
        if (!f.faults.empty()) j["eeprom"]["faults"] = f.faults;
        if (f.write_cycle_us != 0) j["eeprom"]["write_cycle_us"] = static_cast<unsigned>(f.write_cycle_us);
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

// A word of a machine file: a hexadecimal text, or a plain integer.
inline uint16_t WordOf(const nlohmann::json &v)
{
    return static_cast<uint16_t>(v.is_string() ? std::stoul(v.get<std::string>(), nullptr, 16) : v.get<unsigned>());
}

// The words that function fn's EEPROM holds in a machine file's document,
// erased (0xFFFF) past those the file lists.
inline std::vector<uint16_t> EepromWords(const nlohmann::json &doc, size_t fn)
{
    const nlohmann::json &e = doc.at("functions").at(fn).at("eeprom");
    std::vector<uint16_t> words(e.at("words").get<size_t>(), 0xFFFF);
    const nlohmann::json data = e.value("data", nlohmann::json::array());
    for (size_t i = 0; i < data.size() && i < words.size(); ++i) words[i] = WordOf(data[i]);
    return words;
}

// The same, from the machine file at path.
inline std::vector<uint16_t> SavedWords(const std::string &path, size_t fn)
{
    return EepromWords(nlohmann::json::parse(read_file(path)), fn);
}

}  // namespace test
