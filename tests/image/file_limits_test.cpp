// How much of a template file is looked at: the numbers counted beyond the
// part's size, and the size beyond which a file is not taken as a template.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "image/image.h"
#include "seeprom/seeprom.h"
#include "support/cli.h"
#include "support/expected.h"

namespace {

struct CountCase {
    const char *name;
    uint16_t rom_size;
    std::string text;
    // Items between white space count whether they are numbers or not: the 64 words followed by
    // "0x1", "zz," and "," make 67.
    long numbers;
};

TEST(TemplateFile, NumbersAreCountedToTheEnd)
{
    const std::string t64 = test::EepText(test::Words(64, 0x1234), 64);
    const std::string t256 = test::EepText(test::Words(256, 0x1234), 256);
    const CountCase cases[] = {
        {"exact", 64, t64, 64},
        {"256-word file on a 64-word part", 64, t256, 256},
        {"trailing items of any kind", 64, t64 + "\n0x1 zz,\t,\n", 67},
        {"exact 256", 256, t256 + "\n\n", 256},
    };
    for (const CountCase &c : cases) {
        SCOPED_TRACE(c.name);
        ROMSize = c.rom_size;
        const std::string path = test::write_file(test::temp_dir() + "/t.eep", c.text);
        std::array<uint16_t, kImageWords> buff{};
        // A value no count can have, so a result that was never written shows up.
        long numbers = -1;
        // Reading succeeds although the file holds more than the part. Only the first ROMSize
        // items must be valid numbers; the rest are just counted.
        ASSERT_EQ(ReadImage(path.c_str(), buff.data(), &numbers), 1);
        EXPECT_EQ(numbers, c.numbers);
    }
}

TEST(TemplateFile, LargerThanOneMebibyteIsNotRead)
{
    ROMSize = 64;
    const std::string t64 = test::EepText(test::Words(64, 0x1234), 64);
    const size_t limit = 1024 * 1024;
    // The limit itself is still accepted and one byte more is not. The padding is blanks after 64
    // valid words, so nothing but the size can make the second file fail.
    for (size_t size : {limit, limit + 1}) {
        SCOPED_TRACE(size);
        const std::string path =
            test::write_file(test::temp_dir() + "/t.eep", t64 + std::string(size - t64.size(), ' '));
        std::array<uint16_t, kImageWords> buff{};
        EXPECT_EQ(ReadImage(path.c_str(), buff.data()), size == limit ? 1 : 0);
    }
}

}  // namespace
