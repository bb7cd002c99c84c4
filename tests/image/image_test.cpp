// The EEP file reader and the checksum word.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "image/image.h"
#include "seeprom/seeprom.h"
#include "support/cli.h"
#include "support/param_names.h"

namespace {

// n numbers 0x1000 + i, eight to a line, the layout the templates are written in.
std::string Template(int n)
{
    std::string text;
    char buf[16];
    for (int i = 0; i < n; ++i) {
        // Four digits, a separator and the end mark take 6 of the 16 bytes. Every eighth number
        // ends its line.
        std::snprintf(buf, sizeof buf, "%04X%s", 0x1000 + i, i % 8 == 7 ? "\n" : " ");
        text += buf;
    }
    return text;
}

// One template text and what ReadImage must make of it for a part of rom_size words. first is
// compared only where result is 1.
struct ReadCase {
    const char *name;
    uint16_t rom_size;
    std::string text;
    uint8_t result;
    std::array<uint16_t, 4> first;  // words 0 to 3 on success
};
// gtest finds this by the type of its argument and prints the name instead of the raw bytes of the
// struct.
void PrintTo(const ReadCase &c, std::ostream *os) { *os << c.name; }

class ReadImageTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadImageTest, ReadsExactlyRomSizeNumbers)
{
    const ReadCase &c = GetParam();
    ROMSize = c.rom_size;
    std::string path = test::write_file(test::temp_dir() + "/image.eep", c.text);
    // One word more than an image holds, filled with a pattern, so that a write past ROMSize or
    // past the image itself is noticed.
    std::array<uint16_t, kImageWords + 1> buff;
    buff.fill(0x5A5A);
    ASSERT_EQ(ReadImage(path.c_str(), buff.data()), c.result);
    if (c.result == 1) {
        for (int i = 0; i < 4; ++i) EXPECT_EQ(buff[i], c.first[i]) << "word " << i;
        // Words past ROMSize stay as the caller left them.
        for (int i = c.rom_size; i <= kImageWords; ++i) ASSERT_EQ(buff[i], 0x5A5A) << "word " << i;
    }
}

// Each number takes five characters with its separator, so skipping 4 * 5 drops the first four. A
// row puts its own four in front and has 64 again, which leaves those four as the only possible
// reason for a failure.
const std::string kTail60 = Template(64).substr(4 * 5);  // numbers 4 to 63

// The rows fix what counts as a number: hex digits in either case, an optional sign and 0x, and a
// value that fits 16 bits once leading zeros are dropped. Negative numbers wrap, so -0x10 becomes
// 0xFFF0. Items are split at white space only, so a comma stays part of its item and spoils it.
// One bad item among the first ROMSize fails the whole file.
INSTANTIATE_TEST_SUITE_P(
    Files, ReadImageTest,
    ::testing::Values(ReadCase{"Exact64", 64, Template(64), 1, {0x1000, 0x1001, 0x1002, 0x1003}},
                      ReadCase{"Exact256", 256, Template(256), 1, {0x1000, 0x1001, 0x1002, 0x1003}},
                      ReadCase{"File256OnPart64", 64, Template(256), 1, {0x1000, 0x1001, 0x1002, 0x1003}},
                      ReadCase{"File64OnPart256", 256, Template(64), 0, {}},
                      ReadCase{"OneShort", 64, Template(63), 0, {}}, ReadCase{"Empty", 64, "", 0, {}},
                      ReadCase{"OnlyWhiteSpace", 64, " \n\t\n", 0, {}},
                      ReadCase{"Commas", 64, "1000, 1001, 1002, 1003, " + kTail60, 0, {}},
                      ReadCase{"CommaAgainstLastNumber", 64, Template(63) + "1003,\n", 0, {}},
                      ReadCase{"NotHex", 64, "1000 1001 10G2 1003 " + kTail60, 0, {}},
                      ReadCase{"MixedWhiteSpace",
                               64,
                               "\n\n  1000\t\t1001\r\n1002\v\f 1003\n" + kTail60,
                               1,
                               {0x1000, 0x1001, 0x1002, 0x1003}},
                      ReadCase{"OneNumberPerLineNoFinalEnd",
                               64,
                               [] {
                                   std::string text;
                                   // The digits are written in decimal but read as hex, so word 10
                                   // comes out as 0x10. The four words compared are the same in
                                   // both.
                                   for (int i = 0; i < 64; ++i) text += (i ? "\n" : "") + std::to_string(i);
                                   return text;
                               }(),
                               1,
                               {0x0, 0x1, 0x2, 0x3}},
                      ReadCase{"Case", 64, "abcd ABCD aBcD ef " + kTail60, 1, {0xABCD, 0xABCD, 0xABCD, 0x00EF}},
                      ReadCase{"Prefix0x", 64, "0x1 0X00ff 0xBeeF 0 " + kTail60, 1, {0x0001, 0x00FF, 0xBEEF, 0x0000}},
                      ReadCase{"BarePrefixIsNotANumber", 64, "0x 1 2 3 " + kTail60, 0, {}},
                      ReadCase{"LeadingZerosStillFit16Bits",
                               64,
                               "0x0000ABCD 00001 000000000FFFF -0001 " + kTail60,
                               1,
                               {0xABCD, 0x0001, 0xFFFF, 0xFFFF}},
                      // Two words whose blank was lost would shift every later word.
                      ReadCase{"TwoWordsRunTogether", 64, "1000 F7563022 1002 1003 " + kTail60, 0, {}},
                      ReadCase{"FiveDigits", 64, "1000 1001 10002 1003 " + kTail60, 0, {}},
                      ReadCase{"Signs", 64, "+10 -1 -0x10 +0xA " + kTail60, 1, {0x0010, 0xFFFF, 0xFFF0, 0x000A}},
                      ReadCase{"LoneSign", 64, "1 - 2 3 " + kTail60, 0, {}}),
    test::ByName());

TEST(ReadImage, MissingFileAndEmptyNameFail)
{
    ROMSize = 64;
    std::array<uint16_t, kImageWords> buff{};
    EXPECT_EQ(ReadImage((test::temp_dir() + "/none.eep").c_str(), buff.data()), 0);
    EXPECT_EQ(ReadImage("", buff.data()), 0);
    // A directory exists and can be named, yet it gives no numbers, so it fails like a missing
    // file.
    EXPECT_EQ(ReadImage(test::temp_dir().c_str(), buff.data()), 0);  // a directory
}

struct SumCase {
    const char *name;
    uint16_t word0;  // words 1 to 62 are 0
    uint16_t word62;
    uint16_t expected;
};
void PrintTo(const SumCase &c, std::ostream *os) { *os << c.name; }

class CheckSumTest : public ::testing::TestWithParam<SumCase> {};

// CheckSum returns 0xBABA minus the 16-bit sum of words 0 to 62.
TEST_P(CheckSumTest, MakesWords0To63SumToBABA)
{
    const SumCase &c = GetParam();
    std::array<uint16_t, kImageWords> buff{};
    buff[0] = c.word0;
    buff[62] = c.word62;
    buff[63] = 0x1234;  // the file's placeholder is not summed
    EXPECT_EQ(CheckSum(buff.data()), c.expected);
    // The result is only returned; storing it in word 63 is left to the caller.
    EXPECT_EQ(buff[63], 0x1234);
}

// 0xBA00 + 0x00BA is already 0xBABA and leaves 0; one more wraps to 0xFFFF. 0xFFFF + 2 is 0x10001,
// of which 1 remains, so the result is 0xBAB9.
INSTANTIATE_TEST_SUITE_P(Values, CheckSumTest,
                         ::testing::Values(SumCase{"AllZero", 0, 0, 0xBABA},
                                           SumCase{"SumIsBABA", 0xBA00, 0x00BA, 0x0000},
                                           SumCase{"SumOneAboveBABA", 0xBA00, 0x00BB, 0xFFFF},
                                           SumCase{"CarryDropped", 0xFFFF, 0x0002, 0xBAB9}),
                         test::ByName());

TEST(CheckSum, WholeImageSumsToBABAAndIgnoresWordsAbove63)
{
    std::array<uint16_t, kImageWords> buff;
    // The factor is odd, so no two words are equal after the cast to 16 bits, and a word skipped
    // or summed twice changes the result.
    for (int i = 0; i < kImageWords; ++i) buff[i] = static_cast<uint16_t>(i * 0x0301 + 7);
    const uint16_t sum = CheckSum(buff.data());
    buff[63] = sum;
    uint16_t total = 0;
    // The addition is done in int, so the cast after each step drops the carry as the checksum
    // does.
    for (int i = 0; i < 64; ++i) total = static_cast<uint16_t>(total + buff[i]);
    EXPECT_EQ(total, 0xBABA);
    // By now word 63 holds the sum as well, so the second call also shows that neither it nor the
    // words above it are counted.
    for (int i = 64; i < kImageWords; ++i) buff[i] = 0xFFFF;
    EXPECT_EQ(CheckSum(buff.data()), sum);
}

}  // namespace
