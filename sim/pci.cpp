// PCI configuration mechanism #1: 0xCF8 latches an address (enable bit 31,
// bus 23:16, device 15:11, function 10:8, dword register 7:2), 0xCFC returns
// that dword of that function.
#include "sim/machine_impl.h"

namespace sim {

uint32_t PciFunction::config_dword(uint8_t offset) const
{
    if (offset == 0) return static_cast<uint32_t>(device_id) << 16 | vendor_id;
    auto it = config.find(offset);
    return it == config.end() ? 0 : it->second;
}

const PciFunction *Machine::Impl::addressed() const
{
    if ((cf8 & 0x80000000u) == 0) return nullptr;
    unsigned bus = cf8 >> 16 & 0xFF, device = cf8 >> 11 & 0x1F, function = cf8 >> 8 & 0x7;
    auto it = by_bdf.find(bdf_key(bus, device, function));
    return it == by_bdf.end() ? nullptr : &functions[it->second];
}

uint32_t Machine::Impl::config_read() const
{
    // No function claims the cycle: the host bridge ends it with all ones,
    // which is how a scan tells an empty slot.
    const PciFunction *f = addressed();
    return f == nullptr ? 0xFFFFFFFFu : f->config_dword(static_cast<uint8_t>(cf8 & 0xFC));
}

}  // namespace sim
