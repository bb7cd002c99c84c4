// The built-in bench PC: a host bridge and three network controllers, one of
// each EEPROM interface and size, holding the example EEP templates; the
// dual-port one shows both its functions.
#include <cstdlib>
#include <cstring>
#include <string>

#include <nlohmann/json.hpp>

#include "sim/default_eep.h"
#include "sim/machine.h"

namespace sim {

using nlohmann::json;

namespace {

// The words of an embedded EEP template as "0x%04X" strings.
json template_words(const char *name)
{
    for (const auto &file : embedded::kFiles) {
        if (std::strcmp(file.name, name) != 0) continue;
        json data = json::array();
        const char *p = file.text;
        char *end;
        for (unsigned long v = std::strtoul(p, &end, 16); end != p; v = std::strtoul(p, &end, 16)) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "0x%04lX", v & 0xFFFF);
            data.push_back(buf);
            p = end;
        }
        return data;
    }
    return json::array();
}

json eeprom_part(unsigned words, const char *name)
{
    return {{"words", words}, {"data", template_words(name)}, {"write_cycle_us", 3000}, {"faults", json::array()}};
}

}  // namespace

json Machine::default_bench()
{
    json functions = json::array();
    // 82559 on the motherboard: byte-wide EEPROM control register at I/O base + 0x0E.
    functions.push_back(json{
        {"bus", 0},
        {"device", 3},
        {"function", 0},
        {"vendor_id", "0x8086"},
        {"device_id", "0x1229"},
        {"config", {{"0x08", "0x02000008"}, {"0x10", "0xFEBFF000"}, {"0x14", "0x0000E001"}}},
        {"eeprom_port", {{"style", "byte"}, {"bar", "0x14"}, {"offset", "0x0E"}}},
        {"eeprom", eeprom_part(64, "82559-64.eep")},
    });
    // 82540EM in a slot: its I/O BAR at 0x18.
    functions.push_back(json{
        {"bus", 0},
        {"device", 5},
        {"function", 0},
        {"vendor_id", "0x8086"},
        {"device_id", "0x100E"},
        {"config", {{"0x08", "0x02000002"}, {"0x10", "0xFEBC0000"}, {"0x18", "0x0000C001"}}},
        {"eeprom_port", {{"style", "eecd"}, {"bar", "0x18"}}},
        {"eeprom", eeprom_part(64, "82540em-64.eep")},
    });
    // 82546EB behind a bridge on bus 1: memory BARs at 0x10 (64-bit) and
    // 0x18 (flash), its I/O BAR at 0x20.
    functions.push_back(json{
        {"bus", 1},
        {"device", 0},
        {"function", 0},
        {"vendor_id", "0x8086"},
        {"device_id", "0x1010"},
        {"config", {{"0x08", "0x02000001"}, {"0x10", "0xFEBA0004"}, {"0x18", "0xFEBE0000"}, {"0x20", "0x0000D001"}}},
        {"eeprom_port", {{"style", "eecd"}, {"bar", "0x20"}}},
        {"eeprom", eeprom_part(256, "82546eb-256.eep")},
    });
    // The 82546EB's second port, function 1 of the same device: its own I/O
    // BAR, and the one EEPROM of the board behind its EECD. The scan looks at
    // function 0 only; this one is there for what the board presents.
    functions.push_back(json{
        {"bus", 1},
        {"device", 0},
        {"function", 1},
        {"vendor_id", "0x8086"},
        {"device_id", "0x1010"},
        {"config", {{"0x08", "0x02000001"}, {"0x10", "0xFEB80004"}, {"0x18", "0xFEBD0000"}, {"0x20", "0x0000D041"}}},
        {"eeprom_port", {{"style", "eecd"}, {"bar", "0x20"}, {"part_of_function", 0}}},
    });
    // The host bridge, vendor 0x8086 but no network controller.
    functions.push_back(json{
        {"bus", 0},
        {"device", 0},
        {"function", 0},
        {"vendor_id", "0x8086"},
        {"device_id", "0x1237"},
        {"config", {{"0x08", "0x06000002"}}},
    });
    return {{"functions", functions}};
}

}  // namespace sim
