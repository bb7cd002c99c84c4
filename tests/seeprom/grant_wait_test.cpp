// The wait for the EECD grant, counted on the bus: at most 1000 reads of
// EECD after the request, a Delay(5) between each two of them.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "one_controller.h"
#include "seeprom/seeprom.h"

namespace seeprom_test {
namespace {

using Kind = sim::PortAccess::Kind;

// The EECD reads from the request on, up to the one that shows the grant or
// to the next write of EECD (the withdrawal, which reads EECD once first),
// and the writes to port 0x80 between each two of them.
struct GrantPolls {
    int reads = 0;
    std::vector<int> gaps;  // port 0x80 writes between read k and read k + 1
};

GrantPolls Polls(const std::vector<sim::PortAccess> &accesses)
{
    GrantPolls g;
    bool requested = false;
    int pacing = 0;
    for (const sim::PortAccess &a : accesses) {
        if (a.port == kIoData && a.kind == Kind::Out32) {
            if (requested) break;
            requested = (a.value & EE_REQ) != 0;
            continue;
        }
        if (!requested) continue;
        if (a.port == 0x80 && a.kind == Kind::Out8) ++pacing;
        if (a.port == kIoData && a.kind == Kind::In32) {
            if (g.reads > 0) g.gaps.push_back(pacing);
            ++g.reads;
            pacing = 0;
            if (a.value & EE_GNT) break;
        }
    }
    return g;
}

class GrantWaitTest : public BenchTest {};

TEST_F(GrantWaitTest, ThousandReadsFiveUnitsApart)
{
    // Delay(5) is ten writes to port 0x80; the withdrawal follows the last
    // read at once.
    std::vector<int> apart(999, 10);
    std::vector<int> apart_then_withdrawn = apart;
    apart_then_withdrawn.push_back(0);
    struct Case {
        int grant_after;
        uint8_t result;
        const char *err;
        int reads;
        std::vector<int> gaps;
    };
    const Case cases[] = {
        {999, 1, "", 1000, apart},
        {1000, 0, "macstamp: the controller did not grant access to the EEPROM\n", 1000 + 1, apart_then_withdrawn},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("grant after " + std::to_string(c.grant_after) + " reads");
        std::vector<uint16_t> data(64, 0x5A5A);
        Load(Flavour::Eecd, 64, {}, data, c.grant_after);
        machine_->record_accesses = true;
        uint16_t word = 0;
        testing::internal::CaptureStderr();
        EXPECT_EQ(InDatadw(5, &word), c.result);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
        machine_->record_accesses = false;
        if (c.result) {
            EXPECT_EQ(word, 0x5A5A);
        }
        const GrantPolls g = Polls(machine_->accesses);
        EXPECT_EQ(g.reads, c.reads);
        EXPECT_EQ(g.gaps, c.gaps);
    }
}

}  // namespace
}  // namespace seeprom_test
