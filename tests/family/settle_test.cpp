// A part slower than the completion wait: the write-disable must still take,
// or the operator must be told that it may not have.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "run/run.h"
#include "sim/machine.h"
#include "support/expected.h"
#include "support/in_process.h"

namespace {

using Kind = sim::EepromCommand::Kind;

struct SlowCase {
    const char *name;
    int adapter;
    nlohmann::json eeprom;  // fields set on that adapter's part
    std::string err;
    bool write_enabled;
};

class SlowPart : public ::testing::TestWithParam<SlowCase> {};

TEST_P(SlowPart, WriteDisableAfterTimeout2)
{
    const SlowCase &c = GetParam();
    ResetProgramState();
    nlohmann::json doc = sim::Machine::default_bench();
    for (auto &[key, value] : c.eeprom.items()) doc["functions"][c.adapter]["eeprom"][key] = value;
    std::string error;
    std::unique_ptr<sim::Machine> machine = sim::Machine::from_json(doc, error);
    ASSERT_NE(machine, nullptr) << error;
    sim::attach(machine.get());
    static const char *const eep[] = {"82559-64.eep", "82540em-64.eep"};
    const test::InProcessRun r = test::RunInProcess(
        {"-a", std::to_string(c.adapter), "-i", std::string(MACSTAMP_SOURCE_DIR) + "/examples/" + eep[c.adapter]},
        test::kMac + "\n");
    sim::attach(nullptr);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, test::kBanner + "\nPlease scan MAC for LAN " + std::to_string(c.adapter + 1) +
                         ": \n Timeout2! Write fail!");
    EXPECT_EQ(r.err, c.err);
    const sim::Eeprom93 &part = *machine->eeprom(static_cast<size_t>(c.adapter));
    EXPECT_EQ(part.write_enabled(), c.write_enabled);
    if (!c.write_enabled) {
        // No instruction came while the part was busy.
        for (const sim::EepromCommand &cmd : part.commands()) EXPECT_NE(cmd.kind, Kind::Refused) << cmd.detail;
        // EWDS is the last instruction the part took.
        Kind last = Kind::Read;
        for (const sim::EepromCommand &cmd : part.commands())
            if (cmd.kind != Kind::StatusBusy && cmd.kind != Kind::StatusReady && cmd.kind != Kind::Timing)
                last = cmd.kind;
        EXPECT_EQ(last, Kind::Ewds);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Parts, SlowPart,
    ::testing::Values(
        // 45 ms: longer than the 2001 polls of the ready phase, well within
        // the datasheet's 10 ms more.
        SlowCase{"Byte45ms", 0, {{"write_cycle_us", 45000}}, "", false},
        SlowCase{"Eecd45ms", 1, {{"write_cycle_us", 45000}}, "", false},
        SlowCase{"EecdNeverReady",
                 1,
                 {{"faults", {"stuck_busy"}}},
                 "macstamp: the EEPROM may still be write-enabled: switch the board off before removing it\n",
                 true}),
    [](const testing::TestParamInfo<SlowCase> &p) { return std::string(p.param.name); });

}  // namespace
