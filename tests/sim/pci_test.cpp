// Configuration mechanism #1 through ports 0xCF8/0xCFC.
#include "port_machines.h"

namespace {

using simtest::config_read;
using simtest::in_dword;

constexpr const char *kPciBench = R"({"functions": [
  {"bus": 0, "device": 3, "vendor_id": "0x8086", "device_id": "0x1229",
   "config": {"0x14": "0x0000E001", "0x10": 4277137408}},
  {"bus": 24, "device": 0, "function": 0, "vendor_id": "0x8086", "device_id": "0x100E"},
  {"bus": 0, "device": 7, "function": 1, "vendor_id": "0x8086", "device_id": "0x1010"},
  {"bus": 255, "device": 31, "function": 7, "vendor_id": "0x4D53", "device_id": "0x1019"}
]})";

struct ConfigCase {
    unsigned bus, device, function, reg;
    uint32_t expected;
};

TEST(Pci, ConfigurationReadsThroughThePorts)
{
    auto m = simtest::attach_machine(kPciBench);
    const ConfigCase cases[] = {
        {0, 3, 0, 0x00, 0x12298086},   // vendor and device ID
        {0, 3, 0, 0x14, 0x0000E001},   // I/O BAR as given
        {0, 3, 0, 0x10, 0xFEEFF000},   // a JSON integer works as well
        {0, 3, 0, 0x18, 0x00000000},   // a present function's unlisted dword
        {0, 3, 0, 0x16, 0x0000E001},   // the low two address bits do not select a byte
        {0, 3, 1, 0x00, 0xFFFFFFFF},   // other functions of the same device are absent
        {0, 4, 0, 0x00, 0xFFFFFFFF},   // empty slot
        {24, 0, 0, 0x00, 0x100E8086},  // beyond the buses a scan of 0..23 looks at
        {0, 7, 0, 0x00, 0xFFFFFFFF},   // function 1 alone, function 0 absent
        {0, 7, 1, 0x00, 0x10108086},    {255, 31, 7, 0x00, 0x10194D53},
        {255, 31, 7, 0xFC, 0x00000000}, {23, 0, 0, 0x00, 0xFFFFFFFF},
    };
    for (const auto &c : cases)
        EXPECT_EQ(config_read(c.bus, c.device, c.function, c.reg), c.expected)
            << c.bus << ":" << c.device << "." << c.function << " reg " << c.reg;
}

TEST(Pci, AddressLatchAndEnableBit)
{
    auto m = simtest::attach_machine(kPciBench);
    // Without the enable bit the cycle is no configuration cycle.
    OutDWord(0xCF8, 0x00001800);
    EXPECT_EQ(in_dword(0xCFC), 0xFFFFFFFFu);
    // The latch reads back, and writes to the data port change nothing.
    OutDWord(0xCF8, 0x80001814);
    EXPECT_EQ(in_dword(0xCF8), 0x80001814u);
    OutDWord(0xCFC, 0xFFFFFFFF);
    EXPECT_EQ(in_dword(0xCFC), 0x0000E001u);
    EXPECT_EQ(m->config_accesses(), 6u);
}

}  // namespace
