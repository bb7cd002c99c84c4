#include <cstring>

#include "adapter/adapter.h"
#include "adapter/devices.h"
#include "adapter/hexnum.h"
#include "adapter/pci.h"
#include "run/settings.h"

namespace {

constexpr uint32_t kConfigEnable = 0x80000000;
// Buses 0 to 23, 32 devices each, function 0 only: one step per device.
constexpr int kScanSteps = 24 * 32;
constexpr uint32_t kDeviceStride = 2048;  // device number sits at bit 11
constexpr uint32_t kAbsent = 0xFFFFFFFF;

// -f xxxx=yyyy: functions of vendor 0x8086 reporting yyyy are taken to be xxxx.
struct Substitution {
    bool active;
    uint16_t new_id;  // Id1
    uint16_t old_id;  // Id2
};

Substitution ReadFakeId()
{
    const char *eq = std::strchr(sFakeID, '=');
    if (eq == nullptr) return {false, 0, 0};
    return {true, ReadHex16(sFakeID), ReadHex16(eq + 1)};
}

// An I/O BAR has bit 0 set; a memory BAR at 0x18 sends the 8254x parts to the
// I/O BAR at 0x20.
uint32_t ReadBar(uint32_t dAddress, BarRule rule)
{
    switch (rule) {
    case BarRule::At14: return ConfigRead(dAddress + 0x14);
    case BarRule::At18: return ConfigRead(dAddress + 0x18);
    case BarRule::At20: return ConfigRead(dAddress + 0x20);
    case BarRule::At18Or20: {
        uint32_t bar = ConfigRead(dAddress + 0x18);
        return (bar & 1) ? bar : ConfigRead(dAddress + 0x20);
    }
    }
    return 0;
}

}  // namespace

void addAdapter(uint32_t dAddress, uint32_t dRet, int16_t &jx)
{
    Substitution fake = ReadFakeId();
    if (dRet == kAbsent) return;

    uint16_t vendor = static_cast<uint16_t>(dRet);
    uint16_t device = static_cast<uint16_t>(dRet >> 16);
    if (fake.active && vendor == kVendor && device == fake.old_id) device = fake.new_id;

    const DeviceRow *row = FindDevice(vendor, device);
    if (row == nullptr) return;
    // A full table ignores further controllers; the scan itself goes on.
    if (jx < 0 || jx >= kMaxAdapters) return;

    uint32_t bar = ReadBar(dAddress, row->bar);
    Adapter[jx][0] = static_cast<uint16_t>((bar & 0xFFFE) + row->addend);
    Adapter[jx][1] = row->type;
    Adapter[jx][2] = device;
    ++jx;
}

void GetBase()
{
    int16_t count = 0;
    for (int i = 0; i < kScanSteps; ++i) {
        uint32_t dAddress = kConfigEnable + static_cast<uint32_t>(i) * kDeviceStride;
        uint32_t dRet = ConfigRead(dAddress);
        if (dRet != kAbsent) addAdapter(dAddress, dRet, count);
    }
}
