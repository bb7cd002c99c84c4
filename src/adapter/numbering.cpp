#include "adapter/numbering.h"

#include <cstring>

#include "adapter/devices.h"
#include "adapter/hexnum.h"
#include "hw/config_address.h"
#include "settings/settings.h"

namespace {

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

}  // namespace

Identity Identify(uint32_t dRet)
{
    Substitution fake = ReadFakeId();
    uint16_t vendor = static_cast<uint16_t>(dRet);
    uint16_t device = static_cast<uint16_t>(dRet >> 16);
    if (fake.active && vendor == kVendor && device == fake.old_id) device = fake.new_id;
    return {FindDevice(vendor, device), device};
}

bool GetsAdapterNumber(int bus, int device, int function, uint32_t dRet)
{
    if (bus < 0 || bus >= kScanBuses || device < 0 || device >= kDevicesPerBus || function != 0) return false;
    return dRet != kConfigAbsent && Identify(dRet).row != nullptr;
}
