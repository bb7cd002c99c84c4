// The simulated clock: every port access costs 1 us, whatever it reaches.
#include "port_machines.h"

namespace {

using Access = sim::PortAccess::Kind;

TEST(Clock, EveryAccessAdvancesOneMicrosecondAndIsRecorded)
{
    auto m = simtest::attach_machine(R"({"functions": [{"bus": 0, "device": 3,
      "vendor_id": "0x8086", "device_id": "0x1229", "config": {"0x14": "0x0000E001"},
      "eeprom_port": {"style": "byte", "bar": "0x14", "offset": "0x0E"}}]})");
    EXPECT_EQ(m->now_ns(), 0u);
    m->record_accesses = true;
    uint32_t v;
    myoutpb(0x80, 0x14);          // port 0x80
    OutDWord(0xCF8, 0x80001800);  // configuration address
    InDWord(0xCFC, &v);           // configuration data
    myinpb(0xE00E);               // EEPROM control register (no part: DO high)
    myoutpb(0xE00E, 0x02);
    InDWord(0x1234, &v);  // nothing there
    Delay(10);            // twenty more
    EXPECT_EQ(m->now_ns(), 26'000u);
    EXPECT_EQ(m->port_accesses(), 26u);
    EXPECT_EQ(m->config_accesses(), 2u);
    ASSERT_EQ(m->accesses.size(), 26u);
    const sim::PortAccess expected[] = {
        {Access::Out8, 0x80, 0x14, 0},           {Access::Out32, 0xCF8, 0x80001800, 1000},
        {Access::In32, 0xCFC, 0x12298086, 2000}, {Access::In8, 0xE00E, 0x08, 3000},
        {Access::Out8, 0xE00E, 0x02, 4000},      {Access::In32, 0x1234, 0xFFFFFFFF, 5000},
    };
    for (size_t i = 0; i < 6; ++i) {
        const auto &a = m->accesses[i];
        EXPECT_TRUE(a.kind == expected[i].kind && a.port == expected[i].port && a.value == expected[i].value &&
                    a.t_ns == expected[i].t_ns)
            << "access " << i;
    }
    EXPECT_EQ(m->accesses.back().t_ns, 25'000u);
    // Without recording the clock still runs.
    m->record_accesses = false;
    Delay(5);
    EXPECT_EQ(m->now_ns(), 36'000u);
    EXPECT_EQ(m->accesses.size(), 26u);
}

}  // namespace
