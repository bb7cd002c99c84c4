// Adapter selection by number and device-ID list.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "adapter/adapter_fixture.h"

namespace {

struct SelectCase {
    const char *a;
    const char *id;  // nullptr: no -id
    uint8_t result;
    int16_t lan;
    uint16_t port;  // EEPORT afterwards; 0x1234 when left alone
    const char *out;
};

constexpr const char *kNotFound = "Adapter not found...\n";
constexpr const char *kMismatch = "The adapter device ID mismatch\n";

}  // namespace

class SelectTest : public AdapterTest {
protected:
    void SetUp() override
    {
        AdapterTest::SetUp();
        // An 82546EB, an 82540EM, an 8255x, a controller whose BAR gave port 0,
        // and an entry recorded with device ID 0, which an empty -id field must not match.
        const uint16_t table[5][3] = {
            {0xC000, 5, 0x1010}, {0xD000, 3, 0x100E}, {0xE00E, 2, 0x1229}, {0, 3, 0}, {0xB000, 3, 0}};
        std::memcpy(Adapter, table, sizeof table);
        EEPORT = 0x1234;
        NIC_Type = 9;
    }
};

TEST_F(SelectTest, ByNumberAndDeviceIdList)
{
    const SelectCase cases[] = {
        {"0", nullptr, 1, 0, 0xC000, ""},
        {"x", nullptr, 1, 0, 0xC000, ""},
        {"2abc", nullptr, 1, 2, 0xE00E, ""},
        {" +1", nullptr, 1, 1, 0xD000, ""},
        {"-1", nullptr, 0, -1, 0x1234, kNotFound},
        {"10", nullptr, 0, 10, 0x1234, kNotFound},
        {"3", nullptr, 0, 3, 0x1234, kNotFound},
        {"5", nullptr, 0, 5, 0x1234, kNotFound},
        {"0", "1010", 1, 0, 0xC000, ""},
        {"0", "100E,1010", 1, 0, 0xC000, ""},
        {"0", "0x1010", 1, 0, 0xC000, ""},
        {"0", ",,1010,", 1, 0, 0xC000, ""},
        {"1", " 100e", 1, 1, 0xD000, ""},
        {"0", "100E", 0, 0, 0x1234, kMismatch},
        {"0", "", 0, 0, 0x1234, kMismatch},
        {"0", ",,,", 0, 0, 0x1234, kMismatch},
        {"0", "10100", 0, 0, 0x1234, kMismatch},
        {"3", "0", 0, 3, 0x1234, kMismatch},
        {"4", "0", 1, 4, 0xB000, ""},
        {"4", ",,", 0, 4, 0x1234, kMismatch},
        {"10", "0,1010", 0, 10, 0x1234, kMismatch},
        {"-1", "1010", 0, -1, 0x1234, kMismatch},
    };
    for (const SelectCase &c : cases) {
        SCOPED_TRACE(std::string("-a \"") + c.a + "\"" + (c.id ? std::string(" -id \"") + c.id + "\"" : ""));
        EEPORT = 0x1234;
        NIC_Type = 9;
        LanNum = 77;
        xID = c.id != nullptr;
        std::strcpy(sID, c.id ? c.id : "");
        testing::internal::CaptureStdout();
        uint8_t result = SetAdapter(c.a);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(LanNum, c.lan);
        EXPECT_EQ(EEPORT, c.port);
        if (result)
            EXPECT_EQ(NIC_Type, Adapter[c.lan][1]);
        else
            EXPECT_EQ(NIC_Type, 9);
    }
}
