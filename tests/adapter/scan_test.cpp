// The PCI scan and the supported-device table, against the simulated machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "adapter/adapter_fixture.h"

using test::ConfigAddress;
using test::PciFunction;

namespace {

constexpr uint16_t kOem = OEM_VENDOR_ID;

// Distinct BAR values, so the port shows which offset was used.
const std::map<uint8_t, uint32_t> kThreeBars = {{0x14, 0x0000E001}, {0x18, 0x0000D001}, {0x20, 0x0000C001}};

std::vector<uint32_t> ScanAddresses()
{
    std::vector<uint32_t> v;
    for (uint32_t i = 0; i < 768; ++i) v.push_back(0x80000000u + i * 2048u);
    return v;
}

}  // namespace

using ScanTest = AdapterTest;

TEST_F(ScanTest, EmptyBusIsExactly768AddressThenDataPairs)
{
    machine_->record_accesses = true;
    GetBase();
    ASSERT_EQ(machine_->accesses.size(), 768u * 2);
    EXPECT_EQ(ConfigReads(), ScanAddresses());
    for (const auto &entry : Adapter) EXPECT_EQ(entry[0], 0);
}

TEST_F(ScanTest, BarReadsFollowTheRecognisedFunctionOnly)
{
    PciFunction nic{.bus = 1, .device = 3, .device_id = 0x100E, .config = {{0x18, 0xFEBE0000}, {0x20, 0x0000C001}}};
    PciFunction other{.bus = 0, .device = 2, .device_id = 0x2922};  // a vendor 0x8086 part of another kind
    Use({nic, other});
    machine_->record_accesses = true;
    GetBase();

    std::vector<uint32_t> expected;
    for (uint32_t a : ScanAddresses()) {
        expected.push_back(a);
        if (a == 0x80011800) {
            expected.push_back(0x80011818);
            expected.push_back(0x80011820);
        }
    }
    EXPECT_EQ(ConfigReads(), expected);
    EXPECT_EQ(Adapter[0][0], 0xC000);
    EXPECT_EQ(Adapter[1][0], 0);
}

// The register flavour an adapter entry is driven through.
enum class Flavour { None, Byte, Eecd };
Flavour FlavourOf(uint16_t type) { return IsEecdType(type) ? Flavour::Eecd : Flavour::Byte; }

// Which function each row recognises, its register flavour and the port it
// yields from kThreeBars: 0x14 -> 0xE000, 0x18 -> 0xD000 (an I/O BAR), 0x20 -> 0xC000.
struct RowCase {
    uint16_t vendor;
    uint16_t device;
    Flavour flavour;  // None: not recognised
    uint16_t port;
};

TEST_F(ScanTest, SupportedDeviceTable)
{
    const RowCase cases[] = {
        {0x8086, 0x2449, Flavour::Byte, 0xE00E},
        {0x8086, 0x103A, Flavour::Byte, 0xE00E},
        {0x8086, 0x24D3, Flavour::Byte, 0xE00E},
        {0x8086, 0x1229, Flavour::Byte, 0xE00E},
        {0x8086, 0x0105, Flavour::Byte, 0xE00E},
        {0x8086, 0x100D, Flavour::Byte, 0xD014},
        {0x8086, 0x1019, Flavour::Eecd, 0xD000},
        {kOem, 0x1019, Flavour::Eecd, 0xD000},
        {0x8086, kOem, Flavour::Eecd, 0xD000},
        {0x8086, 0x100E, Flavour::Eecd, 0xD000},
        {0x8086, 0x100F, Flavour::Eecd, 0xD000},
        {0x8086, 0x1010, Flavour::Eecd, 0xC000},
        {0x8086, 0x1013, Flavour::Eecd, 0xD000},
        {kOem, 0x1013, Flavour::Eecd, 0xD000},
        {0x8086, 0x1076, Flavour::Eecd, 0xD000},
        {0x8086, 0x1075, Flavour::Eecd, 0xD000},
        // Near misses: the OEM vendor only for 0x1019 and 0x1013, never as its own device.
        {kOem, kOem, Flavour::None, 0},
        {kOem, 0x100E, Flavour::None, 0},
        {kOem, 0x1229, Flavour::None, 0},
        {0x8087, 0x1229, Flavour::None, 0},
        {0x8086, 0x0150, Flavour::None, 0},
        {0x8086, 0x1000, Flavour::None, 0},
    };
    for (const RowCase &c : cases) {
        SCOPED_TRACE(test::Hex(c.vendor, 4) + ":" + test::Hex(c.device, 4));
        std::memset(Adapter, 0xAA, sizeof Adapter);
        Use({{.vendor_id = c.vendor, .device_id = c.device, .config = kThreeBars}});
        int16_t count = 4;
        addAdapter(0x80000000, static_cast<uint32_t>(c.device) << 16 | c.vendor, count);
        if (c.flavour == Flavour::None) {
            EXPECT_EQ(count, 4);
            EXPECT_EQ(Adapter[4][0], 0xAAAA);
            EXPECT_EQ(machine_->config_accesses(), 0u);
            continue;
        }
        EXPECT_EQ(count, 5);
        EXPECT_EQ(Adapter[4][0], c.port);
        EXPECT_EQ(FlavourOf(Adapter[4][1]), c.flavour);
        EXPECT_EQ(Adapter[4][2], c.device);
        EXPECT_EQ(Adapter[3][0], 0xAAAA);
        EXPECT_EQ(Adapter[5][0], 0xAAAA);
    }
}

struct BarCase {
    const char *what;
    uint16_t device;
    std::map<uint8_t, uint32_t> config;
    uint16_t port;
    std::vector<uint32_t> reads;  // offsets read after register 0
};

TEST_F(ScanTest, BarRules)
{
    const BarCase cases[] = {
        {"8255x I/O BAR", 0x1229, {{0x14, 0x0000E001}}, 0xE00E, {0x14}},
        {"82544GC", 0x100D, {{0x18, 0x0000D001}}, 0xD014, {0x18}},
        {"82544GC takes 0x18 as it stands", 0x100D, {{0x18, 0xFEBF0000}, {0x20, 0x0000C001}}, 0, {0x18}},
        {"port beyond the port space", 0x100D, {{0x18, 0x0000FFF1}}, 0, {0x18}},
        {"82540EM, I/O BAR at 0x18", 0x100E, {{0x18, 0x0000C001}, {0x20, 0x0000B001}}, 0xC000, {0x18}},
        {"82540EM, memory BAR at 0x18", 0x100E, {{0x18, 0xFEBE0000}, {0x20, 0x0000C001}}, 0xC000, {0x18, 0x20}},
        {"82540EM, 0x20 used whatever its bit 0", 0x100E, {{0x18, 0xFEBE0000}, {0x20, 0xFEBC1230}}, 0, {0x18, 0x20}},
        {"82546EB never looks at 0x18", 0x1010, {{0x18, 0x0000D001}, {0x20, 0x0000C001}}, 0xC000, {0x20}},
        {"82546EB with a memory BAR at 0x20", 0x1010, {{0x20, 0xFEBC0008}}, 0, {0x20}},
    };
    for (const BarCase &c : cases) {
        SCOPED_TRACE(c.what);
        ResetState();
        Use({{.bus = 2, .device = 7, .device_id = c.device, .config = c.config}});
        machine_->record_accesses = true;
        int16_t count = 0;
        addAdapter(ConfigAddress(2, 7), static_cast<uint32_t>(c.device) << 16 | 0x8086, count);
        std::vector<uint32_t> expected;
        for (uint32_t off : c.reads) expected.push_back(ConfigAddress(2, 7) + off);
        EXPECT_EQ(ConfigReads(), expected);
        EXPECT_EQ(Adapter[0][0], c.port);
    }
}

struct FakeCase {
    const char *fake;
    uint16_t vendor;
    uint16_t device;
    Flavour flavour;  // None: not recognised
    uint16_t port;    // from kThreeBars
    uint16_t recorded_id;
};

TEST_F(ScanTest, DeviceIdSubstitution)
{
    const FakeCase cases[] = {
        {"1010=1019", 0x8086, 0x1019, Flavour::Eecd, 0xC000, 0x1010},
        {"1010=1019", kOem, 0x1019, Flavour::Eecd, 0xD000, 0x1019},
        {"1010=1019", 0x8086, 0x100E, Flavour::Eecd, 0xD000, 0x100E},
        {"1019", 0x8086, 0x1019, Flavour::Eecd, 0xD000, 0x1019},
        {"=1019", 0x8086, 0x1019, Flavour::None, 0, 0},
        {" 0x100e=0X1229", 0x8086, 0x1229, Flavour::Eecd, 0xD000, 0x100E},
        {"1229=2922", 0x8086, 0x2922, Flavour::Byte, 0xE00E, 0x1229},
        {"1010=1019=100E", 0x8086, 0x1019, Flavour::Eecd, 0xC000, 0x1010},
    };
    for (const FakeCase &c : cases) {
        SCOPED_TRACE(std::string("-f ") + c.fake + " on " + test::Hex(c.vendor, 4) + ":" + test::Hex(c.device, 4));
        ResetState();
        std::strcpy(sFakeID, c.fake);
        Use({{.vendor_id = c.vendor, .device_id = c.device, .config = kThreeBars}});
        GetBase();
        if (c.flavour == Flavour::None) {
            EXPECT_EQ(Adapter[0][0], 0);
            continue;
        }
        EXPECT_EQ(Adapter[0][0], c.port);
        EXPECT_EQ(FlavourOf(Adapter[0][1]), c.flavour);
        EXPECT_EQ(Adapter[0][2], c.recorded_id);
    }
}

TEST_F(ScanTest, NumbersBusByBusThenByDeviceOnFunctionZeroOfBuses0To23)
{
    auto nic = [](int bus, int device, int function, uint16_t port) {
        return PciFunction{
            .bus = bus, .device = device, .function = function, .device_id = 0x1229, .config = {{0x14, port | 1u}}};
    };
    // Listed out of order on purpose; only the first three are reachable.
    Use({nic(1, 0, 0, 0x3000), nic(0, 5, 0, 0x2000), nic(0, 3, 0, 0x1000), nic(24, 0, 0, 0x4000), nic(0, 7, 1, 0x5000),
         nic(255, 31, 0, 0x6000), nic(23, 31, 3, 0x7000)});
    GetBase();
    EXPECT_EQ(Adapter[0][0], 0x100E);
    EXPECT_EQ(Adapter[1][0], 0x200E);
    EXPECT_EQ(Adapter[2][0], 0x300E);
    EXPECT_EQ(Adapter[3][0], 0);
}

TEST_F(ScanTest, EleventhControllerIsIgnoredAndTheScanGoesOn)
{
    std::vector<PciFunction> nics;
    for (int d = 0; d < 11; ++d)
        nics.push_back({.device = d, .device_id = 0x1229, .config = {{0x14, 0x1001u + 0x100u * d}}});
    Use(nics);
    machine_->record_accesses = true;
    GetBase();
    for (int d = 0; d < 10; ++d) {
        EXPECT_EQ(Adapter[d][0], 0x100E + 0x100 * d) << "entry " << d;
        EXPECT_EQ(Adapter[d][1], 2);
    }
    std::vector<uint32_t> reads = ConfigReads();
    EXPECT_EQ(reads.size(), 768u + 10);
    EXPECT_EQ(std::count(reads.begin(), reads.end(), ConfigAddress(0, 10) + 0x14), 0);
    EXPECT_EQ(reads.back(), ConfigAddress(23, 31));
}

TEST_F(ScanTest, ControllerWithPortZeroTakesItsPlaceButLooksEmpty)
{
    Use({{.device = 1, .device_id = 0x100E, .config = {{0x18, 0}, {0x20, 1}}},
         {.device = 2, .device_id = 0x1229, .config = {{0x14, 0xE001}}}});
    GetBase();
    EXPECT_EQ(Adapter[0][0], 0);
    EXPECT_EQ(Adapter[0][1], 3);
    EXPECT_EQ(Adapter[0][2], 0x100E);
    EXPECT_EQ(Adapter[1][0], 0xE00E);
}
