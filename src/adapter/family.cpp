#include "adapter/family.h"

#include <cstring>

#include "adapter/adapter.h"
#include "adapter/devices.h"

namespace {

// Indexed by FamilyId. The 8255x driver takes the checksum from the part's
// last word (word 255 of a 93C66); the 8254x drivers from word 0x3F for any
// size. The 82541 and 82547 show a Microwire part's address width in EECD
// bit 10 and an SPI part in bit 13; the others show a 93C66 in bit 9. The
// 82546EB's second function answers to the stored address with bit 0 of its
// last octet flipped.
constexpr Family kFamilies[] = {
    {"8255x", SizeRule::Probe, ChecksumRule::LastWord, PortRule::One},
    {"82544", SizeRule::Probe, ChecksumRule::Word63, PortRule::One},
    {"82540/82545", SizeRule::EecdSizeBit, ChecksumRule::Word63, PortRule::One},
    {"82541/82547", SizeRule::EecdAddrBits, ChecksumRule::Word63, PortRule::One},
    {"82546", SizeRule::EecdSizeBit, ChecksumRule::Word63, PortRule::FlipLastBit},
};

// A device the table does not know keeps the general rule of its flavour.
constexpr Family kByteRegister = {"byte register", SizeRule::Probe, ChecksumRule::Word63, PortRule::One};
constexpr Family kEecd = {"EECD", SizeRule::EecdSizeBit, ChecksumRule::Word63, PortRule::One};

// The last hexadecimal digit of an address with its bit 0 flipped: 2 and 3,
// A and B, ... trade places, in the case they were typed in.
char FlippedLowBit(char digit)
{
    const bool odd = digit <= '9' ? ((digit - '0') & 1) != 0 : (((digit | 0x20) - 'a' + 10) & 1) != 0;
    return static_cast<char>(odd ? digit - 1 : digit + 1);
}

}  // namespace

const Family &FamilyOf(uint16_t device, uint16_t type)
{
    const DeviceRow *row = FindDeviceId(device);
    if (row != nullptr && row->type == type) return kFamilies[static_cast<int>(row->family)];
    return IsEecdType(type) ? kEecd : kByteRegister;
}

const Family &CurrentFamily() { return FamilyOf(NIC_Device, NIC_Type); }

uint8_t BoardPortAddresses(const char *newMAC, char PortMAC[kMaxPorts][kMacTextCap])
{
    std::memcpy(PortMAC[0], newMAC, kMacTextCap - 1);
    PortMAC[0][kMacTextCap - 1] = '\0';
    if (CurrentFamily().ports != PortRule::FlipLastBit) return 1;
    std::memcpy(PortMAC[1], PortMAC[0], kMacTextCap);
    PortMAC[1][kMacTextCap - 2] = FlippedLowBit(PortMAC[1][kMacTextCap - 2]);
    return 2;
}
