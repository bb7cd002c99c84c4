// Which PCI functions get an adapter number. The scan numbers them in the
// order of their configuration address (bus, then device), from 0, up to the
// size of the adapter table; a controller that cannot be driven keeps its
// number all the same, so the numbers of the others never shift.
#pragma once
#include <cstdint>

struct DeviceRow;

// Buses 0 to 23, function 0 of each of their 32 devices: all the scan looks at.
constexpr int kScanBuses = 24;
constexpr int kDevicesPerBus = 32;

// What a function is taken to be: its device ID after the -f substitution,
// and its row of the supported-device table (nullptr when it is not ours).
struct Identity {
    const DeviceRow *row;
    uint16_t device;
};

// dRet is the function's register 0: vendor ID low, device ID high.
Identity Identify(uint32_t dRet);

// True when the scan takes bus:device.function, reporting dRet, into the
// adapter table (as long as the table has room).
bool GetsAdapterNumber(int bus, int device, int function, uint32_t dRet);
