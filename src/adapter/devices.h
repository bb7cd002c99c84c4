// The controllers the program knows: which PCI function is which, where its
// EEPROM lines are reached and through which register flavour.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#ifndef OEM_VENDOR_ID
#error "OEM_VENDOR_ID must be defined by the build"
#endif

constexpr uint16_t kVendor = 0x8086;
constexpr uint16_t kOemVendor = OEM_VENDOR_ID;
static_assert(kOemVendor != 0x0000 && kOemVendor != 0xFFFF && kOemVendor != kVendor,
              "OEM_VENDOR_ID must be a real vendor ID other than 0x8086");

// What a controller does with its EEPROM beyond the register flavour: how
// the part's size shows, where its driver looks for the checksum, how many
// ports the board serves from the one part. The rules per family are in
// adapter/family.h.
enum class FamilyId : uint8_t {
    Fast8255x,  // 82559/82550 and the CNR parts
    Gc82544,    // 82544GC, driven through its byte register
    Gig8254x,   // 82540EM, 82545EM
    Gig82541,   // 82541EI/GI, 82547EI/GI
    Gig82546,   // 82546EB: two ports on one part
};

// Which base address register holds the I/O base.
enum class BarRule : uint8_t {
    At14,      // the 8255x and CNR parts: I/O BAR at 0x14
    At18,      // the 82544GC: taken from 0x18 as it stands
    At18Or20,  // 8254x parts: 0x18 when it is an I/O BAR, else 0x20
    At20,      // the 82546EB: 0x20, whatever 0x18 holds
};

struct DeviceRow {
    uint16_t device;
    bool oem_vendor_too;  // also recognised under the OEM vendor ID
    uint16_t type;        // becomes NIC_Type
    BarRule bar;
    uint16_t addend;  // from the I/O base to the port the EEPROM is driven through
    FamilyId family;
};

// All rows are vendor 0x8086; two of them also answer to the OEM vendor.
constexpr std::array<DeviceRow, 14> kDevices{{
    {0x2449, false, 0, BarRule::At14, 0x0E, FamilyId::Fast8255x},      // CNR
    {0x103A, false, 1, BarRule::At14, 0x0E, FamilyId::Fast8255x},      // CNR (ICH4)
    {0x24D3, false, 1, BarRule::At14, 0x0E, FamilyId::Fast8255x},      // CNR (ICH5)
    {0x1229, false, 2, BarRule::At14, 0x0E, FamilyId::Fast8255x},      // 82559 or 82550
    {0x0105, false, 2, BarRule::At14, 0x0E, FamilyId::Fast8255x},      // 82559 or 82550
    {0x100D, false, 2, BarRule::At18, 0x14, FamilyId::Gc82544},        // 82544GC, served by the byte register
    {0x1019, true, 3, BarRule::At18Or20, 0, FamilyId::Gig82541},       // 82547EI
    {kOemVendor, false, 3, BarRule::At18Or20, 0, FamilyId::Gig82541},  // 82547EI
    {0x100E, false, 3, BarRule::At18Or20, 0, FamilyId::Gig8254x},      // 82540EM
    {0x100F, false, 3, BarRule::At18Or20, 0, FamilyId::Gig8254x},      // 82545EM
    {0x1010, false, 5, BarRule::At20, 0, FamilyId::Gig82546},          // 82546EB
    {0x1013, true, 3, BarRule::At18Or20, 0, FamilyId::Gig82541},       // 82541EI
    {0x1076, false, 3, BarRule::At18Or20, 0, FamilyId::Gig82541},      // 82541GI
    {0x1075, false, 3, BarRule::At18Or20, 0, FamilyId::Gig82541},      // 82547GI CSA
}};

constexpr bool RowMatches(const DeviceRow &row, uint16_t vendor, uint16_t device)
{
    return row.device == device && (vendor == kVendor || (row.oem_vendor_too && vendor == kOemVendor));
}

// The row of a device ID as the adapter table holds it (word 2): the rows
// exclude each other by device ID alone. nullptr when none has it.
constexpr const DeviceRow *FindDeviceId(uint16_t device)
{
    for (const DeviceRow &row : kDevices)
        if (row.device == device) return &row;
    return nullptr;
}

// nullptr when the function is not one of ours.
constexpr const DeviceRow *FindDevice(uint16_t vendor, uint16_t device)
{
    for (const DeviceRow &row : kDevices)
        if (RowMatches(row, vendor, device)) return &row;
    return nullptr;
}

// No function may answer to two rows; an OEM vendor ID equal to one of the
// device IDs above would make row 8 shadow another part.
constexpr bool RowsExcludeEachOther()
{
    for (std::size_t i = 0; i < kDevices.size(); ++i)
        for (std::size_t j = i + 1; j < kDevices.size(); ++j)
            if (kDevices[i].device == kDevices[j].device) return false;
    return true;
}
static_assert(RowsExcludeEachOther(), "OEM_VENDOR_ID collides with a device ID of the table");
