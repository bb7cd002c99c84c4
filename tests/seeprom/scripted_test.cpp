// Exact counts of the write-completion wait, and a dump cut short by a
// controller that stops granting the EEPROM lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "adapter/adapter.h"
#include "hw/hw.h"
#include "run/run.h"
#include "scripted_nic.h"
#include "seeprom/seeprom.h"

namespace {

void Use(bool eecd)
{
    EEPORT = eecd ? scripted::kIoAddr : scripted::kBytePort;
    NIC_Type = eecd ? 3 : 2;
    ROMSize = 64;
    EEPROM_Type = 0;
}

struct WaitCase {
    const char *name;
    std::vector<bool> levels;
    uint8_t result;
    int reads;
    const char *out;
};

TEST(ScriptedNic, WriteCompletionWaitCountsItsReads)
{
    const WaitCase cases[] = {
        {"busy at once, ready next", {false, true}, 1, 2, ""},
        {"busy for three reads", {false, false, false, true}, 1, 4, ""},
        {"never busy", {true}, 0, 2001, " Timeout1!"},
        {"busy for ever", {false}, 0, 1 + 2001, " Timeout2!"},
    };
    for (bool eecd : {false, true}) {
        for (const WaitCase &c : cases) {
            SCOPED_TRACE(std::string(eecd ? "EECD " : "byte register ") + c.name);
            Use(eecd);
            scripted::Reset({c.levels});
            testing::internal::CaptureStdout();
            uint8_t result;
            if (eecd) {
                uint32_t image = EE_REQ | EE_CS;
                result = WaitUntilOKdw(&image);
            } else {
                uint8_t image = EE_CS;
                result = WaitUntilOKb(&image);
            }
            std::fflush(stdout);
            EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out);
            EXPECT_EQ(result, c.result);
            EXPECT_EQ(scripted::ControlReads(), c.reads);
        }
    }
}

TEST(ScriptedNic, DumpStoppedByAMissingGrantEndsItsLine)
{
    for (int grants : {3, 8, 0}) {
        SCOPED_TRACE("grants " + std::to_string(grants));
        Use(true);
        scripted::Reset({{true}, grants});
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_EQ(DumpScreen(), 0);
        std::fflush(stdout);
        std::string expected = "The content after programming is:\n";
        for (int i = 0; i < grants; ++i) expected += i % 8 == 7 ? "FFFF \n" : "FFFF ";
        if (grants % 8 != 0) expected += "\n";
        EXPECT_EQ(testing::internal::GetCapturedStdout(), expected);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "macstamp: the controller did not grant access to the EEPROM\n");
    }
}

}  // namespace
