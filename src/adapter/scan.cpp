#include "adapter/adapter.h"
#include "adapter/devices.h"
#include "adapter/numbering.h"
#include "adapter/pci.h"
#include "adapter/places.h"
#include "hw/config_address.h"

namespace {

// One step per device of the buses scanned.
constexpr int kScanSteps = kScanBuses * kDevicesPerBus;

struct Bar {
    uint8_t offset;
    uint32_t value;
};

// An I/O BAR has bit 0 set; a memory BAR at 0x18 sends the 8254x parts to the
// I/O BAR at 0x20.
Bar ReadBar(uint32_t dAddress, BarRule rule)
{
    switch (rule) {
    case BarRule::At14: return {0x14, ConfigRead(dAddress + 0x14)};
    case BarRule::At18: return {0x18, ConfigRead(dAddress + 0x18)};
    case BarRule::At20: return {0x20, ConfigRead(dAddress + 0x20)};
    case BarRule::At18Or20: {
        uint32_t bar = ConfigRead(dAddress + 0x18);
        return (bar & 1) ? Bar{0x18, bar} : Bar{0x20, ConfigRead(dAddress + 0x20)};
    }
    }
    return {0, 0};
}

// The low bits of a memory BAR, or of an I/O BAR the firmware left at 0, name
// system ports (the DMA controller at 0x08 and 0x0E): driving the EEPROM
// protocol there would hit another device. The registers driven (the byte
// register, or IOADDR and IODATA) must also lie inside the 64 KiB port space.
bool DrivableIoBar(uint32_t bar, const DeviceRow &row)
{
    const uint32_t base = bar & 0xFFFFFFFCu;
    return (bar & 1) != 0 && base != 0 && base + row.addend + RegisterPorts(row.type) - 1 <= 0xFFFF;
}

}  // namespace

void addAdapter(uint32_t dAddress, uint32_t dRet, int16_t &jx)
{
    const ConfigPlace at = ConfigPlaceOf(dAddress);
    if (!GetsAdapterNumber(at.bus, at.device, at.function, dRet)) return;
    // A full table ignores further controllers; the scan itself goes on.
    if (jx < 0 || jx >= kMaxAdapters) return;

    const Identity id = Identify(dRet);
    const Bar bar = ReadBar(dAddress, id.row->bar);
    const bool drivable = DrivableIoBar(bar.value, *id.row);
    Adapter[jx][0] = drivable ? static_cast<uint16_t>((bar.value & 0xFFFE) + id.row->addend) : 0;
    Adapter[jx][1] = id.row->type;
    Adapter[jx][2] = id.device;
    AdapterPlaces[jx] = {at.bus, at.device, at.function, bar.offset, bar.value, !drivable};
    ++jx;
}

void GetBase()
{
    for (AdapterPlace &place : AdapterPlaces) place = {};
    int16_t count = 0;
    for (int i = 0; i < kScanSteps; ++i) {
        uint32_t dAddress = kConfigEnable + static_cast<uint32_t>(i) * kConfigDeviceStride;
        uint32_t dRet = ConfigRead(dAddress);
        if (dRet != kConfigAbsent) addAdapter(dAddress, dRet, count);
    }
}
