// The simulated bench PC: PCI configuration mechanism #1, network controllers
// with their EEPROM control registers, port 0x80, and a clock that advances
// only with port accesses.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "sim/eeprom93.h"
#include "sim/line_observer.h"

namespace sim {

struct PortAccess {
    enum class Kind : uint8_t { In8, Out8, In32, Out32 };
    Kind kind;
    uint16_t port;
    uint32_t value;
    uint64_t t_ns;
};

class Machine {
public:
    // Each port access costs this much simulated time.
    static constexpr uint64_t kAccessNs = 1000;

    // Builds a machine from the machine-file JSON. On a malformed document
    // returns nullptr and sets error to a one-line message naming the field.
    static std::unique_ptr<Machine> from_json(const nlohmann::json &doc, std::string &error);
    // The document with the EEPROM contents as they are now.
    nlohmann::json to_json() const;
    // The built-in default bench.
    static nlohmann::json default_bench();

    uint8_t in8(uint16_t port);
    void out8(uint16_t port, uint8_t value);
    uint32_t in32(uint16_t port);
    void out32(uint16_t port, uint32_t value);

    uint64_t now_ns() const;

    // Observation for tests.
    bool record_accesses = false;
    std::vector<PortAccess> accesses;  // filled while record_accesses is set
    uint64_t config_accesses() const;  // accesses to 0xCF8..0xCFF since creation
    uint64_t port_accesses() const;    // all port accesses since creation

    // Every controller reports to observer (nullptr: none) each time it
    // drives its EEPROM lines.
    void set_line_observer(LineObserver *observer);

    // Functions in machine-file order.
    size_t function_count() const;
    // The EEPROM of function i, or nullptr when it has none.
    Eeprom93 *eeprom(size_t i);
    // EECD of function i as the controller holds it (0 when it has no EECD).
    uint32_t eecd(size_t i) const;
    // I/O base of function i's EEPROM interface (0 when it has none).
    uint16_t io_base(size_t i) const;
    // Function i's place in configuration space: bus << 8 | device << 3 | function.
    uint16_t location(size_t i) const;
    // Function i's configuration register 0: vendor ID low, device ID high.
    uint32_t id_dword(size_t i) const;
    // The register style of function i's EEPROM interface.
    enum class PortStyle { None, Byte, Eecd };
    PortStyle port_style(size_t i) const;

    ~Machine();
    Machine();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The machine behind the port operations of this process.
void attach(Machine *m);
Machine *attached();

}  // namespace sim
