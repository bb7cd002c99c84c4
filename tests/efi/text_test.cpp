// The two pieces of macstamp.efi's C library that decide what the core sees:
// numbers read as the C library reads them, and text as the UEFI console
// shows it. They build on the host; the rest runs in the QEMU test.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "efi/console_text.h"
#include "efi/numbers.h"

namespace {

// The glibc conversions are the reference: -a, -id and -f values must mean
// the same adapter and IDs in both builds.
TEST(EfiNumbers, ReadAsTheCLibraryReadsThem)
{
    const char *texts[] = {
        "0",
        "12",
        "-12",
        " +7x",
        "\t\n 42",
        "0x1F",
        "0X",
        "0xg",
        "010",
        "",
        "-",
        "abc",
        "1229,1209",
        "ffff",
        "7FFFFFFFFFFFFFFF",
        "8000000000000000",
        "FFFFFFFFFFFFFFFF",
        "1FFFFFFFFFFFFFFFF",
        "-8000000000000000",
        "-8000000000000001",
        "9223372036854775807",
        "9223372036854775808",
        "-9223372036854775809",
        "18446744073709551615",
        "18446744073709551616",
        "-18446744073709551615",
        "99999999999999999999999",
    };
    for (const char *text : texts) {
        for (int base : {0, 10, 16}) {
            SCOPED_TRACE(std::string("\"") + text + "\" base " + std::to_string(base));
            char *want_end = nullptr;
            char *got_end = nullptr;
            errno = 0;
            const long want = std::strtol(text, &want_end, base);
            const int want_errno = errno;
            errno = 0;
            EXPECT_EQ(efi::to_long(text, &got_end, base), want);
            EXPECT_EQ(errno, want_errno);
            EXPECT_EQ(got_end, want_end);

            errno = 0;
            const unsigned long uwant = std::strtoul(text, &want_end, base);
            const int uwant_errno = errno;
            errno = 0;
            EXPECT_EQ(efi::to_ulong(text, &got_end, base), uwant);
            EXPECT_EQ(errno, uwant_errno);
            EXPECT_EQ(got_end, want_end);
        }
    }
}

// The text of a run, as it reaches OutputString, and the column after it.
std::u16string Shown(const std::string &text, bool console, int *column)
{
    std::u16string out;
    char16_t piece[efi::kMaxCharsPerByte];
    for (unsigned char c : text) out.append(piece, static_cast<size_t>(efi::console_chars(c, console, column, piece)));
    return out;
}

struct TextCase {
    const char *name;
    std::string text;
    bool console;
    int column_before;
    std::u16string shown;
    int column_after;
};

TEST(EfiConsoleText, LineEndsTabsAndControlBytes)
{
    const TextCase cases[] = {
        // A help line: the tabs land on the console's eight-column stops.
        {"help_line_console", "  -d:\t\t dump\n", true, 0, u"  -d:            dump\r\n", 0},
        // A file the shell writes keeps the tabs, byte for byte.
        {"help_line_file", "  -d:\t\t dump\n", false, 0, u"  -d:\t\t dump\r\n", 0},
        {"tab_on_a_stop_is_eight_blanks", "\t", true, 8, u"        ", 16},
        {"tab_continues_the_column", "\t", true, 13, u"   ", 16},
        {"cr_goes_back_to_column_0", "ab\rc", true, 0, u"ab\rc", 1},
        {"backspace_of_the_echo", "1\b \b", true, 5, u"1\b \b", 5},
        {"backspace_at_column_0_stays", "\b", true, 0, u"\b", 0},
        // An escape sequence would move the cursor; a byte beyond ASCII has no glyph.
        {"control_and_high_bytes_are_marked", "\x1b[2J\xe9", true, 0, u"?[2J?", 5},
    };
    for (const TextCase &c : cases) {
        SCOPED_TRACE(c.name);
        int column = c.column_before;
        EXPECT_EQ(Shown(c.text, c.console, &column), c.shown);
        EXPECT_EQ(column, c.column_after);
    }
}

}  // namespace
