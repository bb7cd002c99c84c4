// Controllers whose BAR gives no I/O port: numbered like the others, never
// made current, and named with their bus address when selected.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "adapter/adapter_fixture.h"
#include "adapter/numbering.h"
#include "adapter/places.h"

using test::PciFunction;

namespace {

struct PortCase {
    const char *what;
    uint16_t device;
    std::map<uint8_t, uint32_t> config;
    uint16_t port;  // 0: entered as unusable
    uint8_t bar_offset;
    uint32_t bar;
};

}  // namespace

class PlacesTest : public AdapterTest {
protected:
    void SetUp() override
    {
        AdapterTest::SetUp();
        for (AdapterPlace &p : AdapterPlaces) p = {};
    }
};

TEST_F(PlacesTest, OnlyAnAssignedIoBarGivesAPort)
{
    const PortCase cases[] = {
        {"8255x I/O BAR", 0x1229, {{0x14, 0x0000E001}}, 0xE00E, 0x14, 0x0000E001},
        {"82540EM I/O BAR at 0x20", 0x100E, {{0x18, 0xFEBE0000}, {0x20, 0x0000C001}}, 0xC000, 0x20, 0x0000C001},
        {"82546EB memory BAR", 0x1010, {{0x20, 0xFEBC0008}}, 0, 0x20, 0xFEBC0008},
        {"82544GC memory BAR", 0x100D, {{0x18, 0xFEBF0000}}, 0, 0x18, 0xFEBF0000},
        {"8255x BAR never assigned", 0x1229, {{0x14, 0}}, 0, 0x14, 0},
        {"82540EM I/O BAR with base 0", 0x100E, {{0x18, 0x00000001}}, 0, 0x18, 0x00000001},
        {"82540EM memory BARs only", 0x100E, {{0x18, 0xFEBE0000}, {0x20, 0xFEBC0000}}, 0, 0x20, 0xFEBC0000},
        {"I/O BAR beyond 16 bits", 0x1229, {{0x14, 0x0001E001}}, 0, 0x14, 0x0001E001},
        {"register beyond the port space", 0x100D, {{0x18, 0x0000FFF1}}, 0, 0x18, 0x0000FFF1},
        {"IODATA beyond the port space", 0x100E, {{0x18, 0x0000FFFD}}, 0, 0x18, 0x0000FFFD},
        {"IOADDR and IODATA at the top of the port space", 0x100E, {{0x18, 0x0000FFF9}}, 0xFFF8, 0x18, 0x0000FFF9},
    };
    for (const PortCase &c : cases) {
        SCOPED_TRACE(c.what);
        ResetState();
        Use({{.bus = 2, .device = 7, .device_id = c.device, .config = c.config}});
        GetBase();
        EXPECT_EQ(Adapter[0][0], c.port);
        EXPECT_EQ(Adapter[0][2], c.device);
        const AdapterPlace &p = AdapterPlaces[0];
        EXPECT_EQ(p.bus, 2);
        EXPECT_EQ(p.device, 7);
        EXPECT_EQ(p.bar_offset, c.bar_offset);
        EXPECT_EQ(p.bar, c.bar);
        EXPECT_EQ(p.unusable, c.port == 0);
        EXPECT_EQ(AdapterUnusable(0), c.port == 0);
        EXPECT_EQ(AnyAdapterUsable(), c.port != 0);
    }
}

TEST_F(PlacesTest, UnusableEntryKeepsItsNumberAndHidesNoOther)
{
    Use({{.device = 1, .device_id = 0x1010, .config = {{0x20, 0xFEBC0008}}},
         {.device = 2, .device_id = 0x1229, .config = {{0x14, 0x0000E001}}}});
    GetBase();
    EXPECT_TRUE(AdapterUnusable(0));
    EXPECT_EQ(Adapter[1][0], 0xE00E);
    EXPECT_FALSE(AdapterUnusable(1));
    EXPECT_FALSE(AdapterUnusable(2));  // never filled
    EXPECT_TRUE(AnyAdapterUsable());
}

TEST_F(PlacesTest, SelectingAnUnusableEntryNamesItAndChangesNothing)
{
    Use({{.bus = 3, .device = 0x1F, .device_id = 0x1010, .config = {{0x20, 0xFEBC0008}}}});
    GetBase();
    for (const char *id : {static_cast<const char *>(nullptr), "1010", "100E"}) {
        SCOPED_TRACE(id ? id : "no -id");
        xID = id != nullptr;
        std::strcpy(sID, id ? id : "");
        EEPORT = 0x1234;
        NIC_Type = 9;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_EQ(SetAdapter("0"), 0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "macstamp: adapter 0 (03:1f.0) has no I/O port assigned (BAR 0x20 = 0xFEBC0008)\n");
        EXPECT_EQ(EEPORT, 0x1234);
        EXPECT_EQ(NIC_Type, 9);
    }
}

struct NumberCase {
    const char *what;
    int bus, device, function;
    uint32_t dRet;
    const char *fake;
    bool numbered;
};

TEST_F(PlacesTest, WhichFunctionsGetANumber)
{
    const NumberCase cases[] = {
        {"supported, bus 0", 0, 3, 0, 0x12298086, "", true},
        {"last bus and device scanned", 23, 31, 0, 0x10108086, "", true},
        {"bus 24", 24, 0, 0, 0x12298086, "", false},
        {"function 1", 0, 7, 1, 0x12298086, "", false},
        {"absent", 0, 3, 0, 0xFFFFFFFF, "", false},
        {"another vendor 0x8086 part", 0, 3, 0, 0x29228086, "", false},
        {"the same part under -f", 0, 3, 0, 0x29228086, "1229=2922", true},
        {"OEM vendor, 0x1019", 0, 3, 0, 0x10190000u | OEM_VENDOR_ID, "", true},
    };
    for (const NumberCase &c : cases) {
        SCOPED_TRACE(c.what);
        std::strcpy(sFakeID, c.fake);
        EXPECT_EQ(GetsAdapterNumber(c.bus, c.device, c.function, c.dRet), c.numbered);
    }
}
