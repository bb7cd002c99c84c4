// Controller families: where the EEPROM rules of the drivers that read these
// parts differ from one controller to the next. The core asks here only where
// a family's driver disagrees with the general rule (size from the probe or
// from EECD bit 9, checksum in word 63, one port per board).
#pragma once
#include <cstdint>

// How the part's size is found.
enum class SizeRule : uint8_t {
    Probe,         // byte register: the dummy zero of a READ counts the address bits
    EecdSizeBit,   // EECD bit 9 set: a 256-word part
    EecdAddrBits,  // EECD bit 10 set: 8 address bits; bit 13 set: an SPI part
};

// Where the driver looks for the checksum word.
enum class ChecksumRule : uint8_t {
    Word63,    // words 0 to 63 sum to 0xBABA, whatever the size of the part
    LastWord,  // the part's last word: all its words sum to 0xBABA
};

// How each port's address follows from the one stored in words 0 to 2.
enum class PortRule : uint8_t {
    One,          // one port, the stored address
    FlipLastBit,  // port B: bit 0 of the last octet flipped
};

struct Family {
    const char *name;
    SizeRule size;
    ChecksumRule checksum;
    PortRule ports;
};

// EECD bits the 82541/82547 size rule reads (bit 9 is EE_SIZE).
constexpr uint32_t EE_ADDR_BITS = 0x400;
constexpr uint32_t EE_TYPE_SPI = 0x2000;

// The family of a device ID as the adapter table holds it (word 2), or, for
// a device the table does not know, the general rule of its register flavour.
const Family &FamilyOf(uint16_t device, uint16_t type);
// The family of the current adapter (NIC_Device, NIC_Type).
const Family &CurrentFamily();

constexpr int kMaxPorts = 2;
constexpr int kMacTextCap = 13;  // twelve hexadecimal digits and the terminator

// The addresses the current adapter's board presents on the network, port A
// first, from the twelve digits of the address stored in words 0 to 2:
// PortMAC[0] is newMAC itself, PortMAC[1] port B's address where the board
// has a second port. Returns how many (1 or 2).
uint8_t BoardPortAddresses(const char *newMAC, char PortMAC[kMaxPorts][kMacTextCap]);
