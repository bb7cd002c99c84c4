// Where each entry of the adapter table sits on the bus and which BAR gave
// its port: what an operator needs to find a controller that cannot be driven.
#pragma once
#include <cstdint>

#include "adapter/adapter.h"

struct AdapterPlace {
    uint8_t bus;
    uint8_t device;
    uint8_t function;
    uint8_t bar_offset;  // configuration offset of the BAR the port came from
    uint32_t bar;        // that BAR as read
    bool unusable;       // entered, but its BAR gives no I/O port to drive
};

// Filled by the scan entry for entry alongside Adapter.
extern AdapterPlace AdapterPlaces[kMaxAdapters];

// True when the scan entered a controller at index that must never be driven.
bool AdapterUnusable(long index);
// True when at least one entry of the table can be driven.
bool AnyAdapterUsable();
