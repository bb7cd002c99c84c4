// The built-in bench: where its controllers sit and what their EEPROMs hold.
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "port_machines.h"

namespace {

std::vector<uint16_t> eep_file(const std::string &name)
{
    std::ifstream in(std::string(MACSTAMP_SOURCE_DIR) + "/examples/" + name);
    std::vector<uint16_t> words;
    unsigned v;
    while (in >> std::hex >> v) words.push_back(static_cast<uint16_t>(v));
    return words;
}

struct Adapter {
    unsigned bus, device;
    uint32_t id;  // device ID << 16 | vendor ID
    unsigned io_bar;
    uint32_t io_bar_value;
    uint16_t io_base;
    const char *eep;
    unsigned words;
};

constexpr Adapter kAdapters[] = {
    {0, 3, 0x12298086, 0x14, 0x0000E001, 0xE000, "82559-64.eep", 64},
    {0, 5, 0x100E8086, 0x18, 0x0000C001, 0xC000, "82540em-64.eep", 64},
    {1, 0, 0x10108086, 0x20, 0x0000D001, 0xD000, "82546eb-256.eep", 256},
};

TEST(DefaultBench, ControllersAndTheirEepromsAreTheExampleTemplates)
{
    std::string error;
    auto m = sim::Machine::from_json(sim::Machine::default_bench(), error);
    ASSERT_NE(m, nullptr) << error;
    sim::attach(m.get());
    for (size_t i = 0; i < std::size(kAdapters); ++i) {
        const Adapter &a = kAdapters[i];
        SCOPED_TRACE(a.eep);
        EXPECT_EQ(simtest::config_read(a.bus, a.device, 0, 0x00), a.id);
        EXPECT_EQ(simtest::config_read(a.bus, a.device, 0, a.io_bar), a.io_bar_value);
        EXPECT_EQ(m->io_base(i), a.io_base);
        ASSERT_NE(m->eeprom(i), nullptr);
        std::vector<uint16_t> file = eep_file(a.eep);
        EXPECT_EQ(file.size(), a.words);
        EXPECT_EQ(m->eeprom(i)->words(), file);
        uint16_t sum = 0;
        for (size_t k = 0; k < 64; ++k) sum = static_cast<uint16_t>(sum + file[k]);
        EXPECT_EQ(sum, 0xBABA);
    }
    // The 82546EB's BAR at 0x18 is a memory BAR, so its I/O BAR is at 0x20.
    EXPECT_EQ(simtest::config_read(1, 0, 0, 0x18) & 1, 0u);
    EEPORT = 0xD000;
    EXPECT_EQ(myinpdw(0x10) & simtest::SIZE, simtest::SIZE);
    EEPORT = 0xC000;
    EXPECT_EQ(myinpdw(0x10) & simtest::SIZE, 0u);
    // The byte-style part answers at I/O base + 0x0E.
    EXPECT_EQ(simtest::ByteWire(0xE00E).read_word(6, 63), eep_file("82559-64.eep")[63]);
}

}  // namespace
