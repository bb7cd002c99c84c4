// The parts of the simulated bench PC behind sim::Machine: configuration
// space of each PCI function, and the EEPROM control register of each
// network controller.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "sim/control_lines.h"
#include "sim/eeprom93.h"
#include "sim/line_observer.h"
#include "sim/machine.h"

namespace sim {

// One controller's EEPROM interface, as seen from its I/O window.
struct Nic {
    enum class Style { Byte, Eecd };
    Style style = Style::Byte;
    uint16_t base = 0;    // BAR value with its low 2 bits cleared
    uint16_t window = 0;  // bytes of I/O space the controller decodes
    uint16_t offset = 0;  // byte style: the control register within the window
    uint32_t grant_after = 0;
    bool no_grant = false;
    // The EECD bit that shows a 256-word part: bit 9, or bit 10 on the
    // 82541/82547. And bits a machine file forces on or off in every read.
    uint32_t size_bit = kSIZE;
    uint32_t eecd_set = 0;
    uint32_t eecd_clear = 0;
    // A second function of a dual-port controller drives the part of the
    // function of this number on the same device (-1: a part of its own).
    int part_of_function = -1;
    Eeprom93 *eeprom = nullptr;        // owned by the function; null when no part is fitted
    LineObserver *observer = nullptr;  // waveform capture, when on
    size_t fn = 0;                     // the function this controller is, for the observer

    // Byte style: the lines as software last wrote them.
    uint8_t ctrl = 0;
    // EECD style.
    uint32_t ioaddr = 0;
    uint32_t eecd_sw = 0;  // the bits software wrote that EECD keeps
    bool gnt = false;
    uint32_t reads_waiting = 0;  // EECD reads seen since REQ went up without GNT

    bool covers(uint16_t port) const { return port >= base && port - base < window; }

    uint8_t in8(uint16_t port, uint64_t now);
    void out8(uint16_t port, uint8_t value, uint64_t now);
    uint32_t in32(uint16_t port, uint64_t now);
    void out32(uint16_t port, uint32_t value, uint64_t now);

    uint32_t eecd_value(uint64_t now) const;

private:
    bool data_out(uint64_t now) const;
    void drive_part(uint64_t now);
    uint8_t byte_lane(uint16_t off, uint64_t now) const;
    void byte_lane_write(uint16_t off, uint8_t v, uint64_t now);
    uint32_t eecd_read(uint64_t now);
    void eecd_write(uint32_t value, uint64_t now);
};

struct PciFunction {
    uint8_t bus = 0, device = 0, function = 0;
    uint16_t vendor_id = 0xFFFF, device_id = 0xFFFF;
    std::map<uint8_t, uint32_t> config;  // dword offset -> value; 0x00 is not kept here
    std::unique_ptr<Eeprom93> eeprom;
    std::unique_ptr<Nic> nic;

    uint32_t config_dword(uint8_t offset) const;
};

inline uint16_t bdf_key(unsigned bus, unsigned device, unsigned function)
{
    return static_cast<uint16_t>(bus << 8 | device << 3 | function);
}

struct Machine::Impl {
    uint64_t now = 0;
    uint64_t accesses = 0;
    uint64_t config_accesses = 0;
    uint32_t cf8 = 0;

    std::vector<PciFunction> functions;
    std::unordered_map<uint16_t, size_t> by_bdf;
    std::vector<Nic *> nics;
    // The document the machine was built from, as text: only the JSON reader
    // and writer need the JSON library.
    std::string doc_text;

    // An access is stamped with the time it begins; the next begins kAccessNs later.
    uint64_t tick()
    {
        uint64_t t = now;
        now = t + kAccessNs;
        ++accesses;
        return t;
    }

    const PciFunction *addressed() const;
    uint32_t config_read() const;
    Nic *nic_at(uint16_t port) const
    {
        for (Nic *n : nics)
            if (n->covers(port)) return n;
        return nullptr;
    }
};

}  // namespace sim
