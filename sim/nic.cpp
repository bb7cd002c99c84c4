// The EEPROM control register of a network controller, in its two styles:
// a byte-wide register in the controller's I/O window, or EECD reached
// through the IOADDR/IODATA pair with the request/grant handshake.
#include "sim/machine_impl.h"

namespace sim {

namespace {
constexpr uint16_t kIoAddr = 0;
constexpr uint16_t kIoData = 4;
constexpr uint32_t kIoAddrDecode = 0x0001FFFF;  // register offset bits the controller decodes
}  // namespace

bool Nic::data_out(uint64_t now) const
{
    // No part fitted: the DO input is pulled up.
    return eeprom == nullptr || eeprom->data_out(now);
}

// The lines the part sees: in EECD style the controller keeps them (idle,
// all low) until it has granted software access.
void Nic::drive_part(uint64_t now)
{
    uint32_t lines;
    if (style == Style::Byte)
        lines = ctrl;
    else
        lines = gnt ? eecd_sw : 0;
    if (eeprom != nullptr) eeprom->drive(lines & kCS, lines & kSK, lines & kDI, now);
    if (observer != nullptr) observer->lines_driven(fn, lines & (kSK | kCS | kDI), eecd_sw & kREQ, gnt, now);
}

// Byte style -------------------------------------------------------------------

// One byte of the window: the control register holds SK/CS/DI as written and
// shows the part's DO; the rest of the window reads 0 (reserved bits here).
uint8_t Nic::byte_lane(uint16_t off, uint64_t now) const
{
    if (off != offset) return 0;
    return static_cast<uint8_t>((ctrl & (kSK | kCS | kDI)) | (data_out(now) ? kDO : 0));
}

void Nic::byte_lane_write(uint16_t off, uint8_t v, uint64_t now)
{
    if (off != offset) return;
    ctrl = static_cast<uint8_t>(v & (kSK | kCS | kDI));
    drive_part(now);
}

// EECD style -------------------------------------------------------------------

uint32_t Nic::eecd_value(uint64_t now) const
{
    uint32_t v = eecd_sw | kPRES;
    if (gnt) v |= kGNT;
    if (data_out(now)) v |= kDO;
    if (eeprom != nullptr && eeprom->size() == 256) v |= size_bit;
    return (v | eecd_set) & ~eecd_clear;
}

uint32_t Nic::eecd_read(uint64_t now)
{
    // The controller finishes what it is doing on the lines before it
    // grants; grant_after counts the EECD reads software sees meanwhile.
    if ((eecd_sw & kREQ) && !gnt && !no_grant) {
        if (reads_waiting >= grant_after) {
            gnt = true;
            drive_part(now);
        } else {
            ++reads_waiting;
        }
    }
    return eecd_value(now);
}

void Nic::eecd_write(uint32_t value, uint64_t now)
{
    eecd_sw = value & (kSK | kCS | kDI | kFWE | kREQ);
    if (!(eecd_sw & kREQ)) {
        // Dropping REQ hands the lines back to the controller at once.
        gnt = false;
        reads_waiting = 0;
    } else if (!gnt && !no_grant && grant_after == 0) {
        gnt = true;
    }
    drive_part(now);
}

// The window ---------------------------------------------------------------------

uint8_t Nic::in8(uint16_t port, uint64_t now)
{
    // IOADDR and IODATA decode only dword accesses.
    if (style == Style::Eecd) return 0;
    return byte_lane(static_cast<uint16_t>(port - base), now);
}

void Nic::out8(uint16_t port, uint8_t value, uint64_t now)
{
    if (style == Style::Eecd) return;
    byte_lane_write(static_cast<uint16_t>(port - base), value, now);
}

uint32_t Nic::in32(uint16_t port, uint64_t now)
{
    uint16_t off = static_cast<uint16_t>(port - base);
    if (style == Style::Byte) {
        // A dword access covers four consecutive byte registers of the window.
        uint32_t v = 0;
        for (uint16_t k = 0; k < 4; ++k)
            v |= static_cast<uint32_t>(byte_lane(static_cast<uint16_t>(off + k), now)) << (8 * k);
        return v;
    }
    if (off == kIoAddr) return ioaddr;
    if (off == kIoData) return (ioaddr & kIoAddrDecode) == kEecdOffset ? eecd_read(now) : 0;
    return 0;
}

void Nic::out32(uint16_t port, uint32_t value, uint64_t now)
{
    uint16_t off = static_cast<uint16_t>(port - base);
    if (style == Style::Byte) {
        for (uint16_t k = 0; k < 4; ++k)
            byte_lane_write(static_cast<uint16_t>(off + k), static_cast<uint8_t>(value >> (8 * k)), now);
        return;
    }
    if (off == kIoAddr)
        ioaddr = value;
    else if (off == kIoData && (ioaddr & kIoAddrDecode) == kEecdOffset)
        eecd_write(value, now);
}

}  // namespace sim
