// The decoded bus log: one line per command the part took from its pins,
// with status checks, refusals, malformed commands and timing violations.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "sim/bus_log.h"
#include "tests/trace/waveform.h"

namespace {

// 93C46 instructions as start bit, opcode and 6 address bits.
constexpr uint64_t header(unsigned op, unsigned address) { return (0b100u | op) << 6 | address; }
// Both instructions use opcode 00 and differ in the top two address bits: EWEN is 1 00 110000,
// EWDS is 1 00 000000, nine clocks each.
constexpr uint64_t kEwen = header(0b00, 0b110000), kEwds = header(0b00, 0);

// Holds CS high for 5000 ns without a clock edge, so the part can show busy or ready but receives
// no bits of a command.
void status_check(test::Waveform &w, uint64_t t)
{
    w.at(t, 'C', true);
    w.at(t + 5000, 'C', false);
}

// Splits the log into (time and adapter prefix, rest) and checks the prefix's shape.
std::vector<std::string> entries(const std::string &log, std::vector<std::string> *adapters = nullptr)
{
    // Group 2 is the adapter number and group 3 the entry's text; the time must have exactly three
    // decimals.
    static const std::regex line(R"((\d+\.\d{3}) ms  adapter (\d+)  (.*))");
    std::vector<std::string> out;
    std::istringstream in(log);
    for (std::string l; std::getline(in, l);) {
        std::smatch m;
        // A line of the wrong shape leaves the groups empty, so it still adds an empty entry and
        // the caller's comparison fails as well.
        EXPECT_TRUE(std::regex_match(l, m, line)) << l;
        if (adapters) adapters->push_back(m[2]);
        out.push_back(m[3]);
    }
    return out;
}

TEST(BusLog, EveryKindOfEntry)
{
    sim::Eeprom93 rom(64, 3000);
    test::Waveform w;
    const test::Clocking c;
    uint64_t t = test::command(w, 10'000, kEwen, 9, c);
    // 25 clocks are the 9 header bits and 16 data bits. The end time is kept because the status
    // checks below are placed relative to it.
    const uint64_t write_end = test::command(w, t + 10'000, header(0b01, 3) << 16 | 0x1234, 25, c);
    // The write cycle lasts 3000 us: the checks at 100 and 200 us fall inside it and share one
    // busy entry, while the one at 3100 us finds the part ready.
    status_check(w, write_end + 100'000);
    status_check(w, write_end + 200'000);
    status_check(w, write_end + 3'100'000);
    // The 16 zero bits after the header only supply the clocks that shift the data word out.
    t = test::command(w, write_end + 3'200'000, header(0b10, 3) << 16, 25, c);
    t = test::command(w, t + 10'000, kEwds, 9, c);
    // This write must follow EWDS, as the refusal is what it tests.
    t = test::command(w, t + 10'000, header(0b01, 4) << 16 | 0xBEEF, 25, c);
    t = test::command(w, t + 10'000, 0b110, 3, c);  // CS drops inside the opcode
    t = test::command(w, t + 10'000, 0b000, 3, c);  // clocks, but no start bit
    test::command(w, t + 100, kEwen, 9, c);         // CS low for only 100 ns before it
    w.play(rom);

    const std::vector<std::string> expected{
        "EWEN",
        "WRITE 0x03 = 0x1234  busy 3.000 ms",
        "STATUS busy  (2 checks)",
        "STATUS ready",
        "READ 0x03 = 0x1234",
        "EWDS",
        "REFUSED: WRITE while write-disabled  (0x04 = 0xBEEF)",
        "MALFORMED: CS fell after 2 of 8 opcode and address bits",
        "MALFORMED: clocks without a start bit",
        "TIMING: tCSL: CS low time 100 ns, minimum 250 ns",
        "EWEN",
    };
    EXPECT_EQ(entries(sim::format_bus_log({{2, &rom}})), expected);
}

TEST(BusLog, BusyTimeFollowsThePart)
{
    struct Case {
        uint32_t cycle_us;
        bool never_busy, stuck_busy;
        const char *expected;
    };
    const Case cases[] = {
        {3000, false, false, "WRITE 0x03 = 0x1234  busy 3.000 ms"},
        {10500, false, false, "WRITE 0x03 = 0x1234  busy 10.500 ms"},
        {3000, true, false, "WRITE 0x03 = 0x1234  busy 0.000 ms"},
        {3000, false, true, "WRITE 0x03 = 0x1234  busy without end"},
    };
    for (const Case &k : cases) {
        sim::Eeprom93 rom(64, k.cycle_us);
        rom.faults.never_busy = k.never_busy;
        rom.faults.stuck_busy = k.stuck_busy;
        test::Waveform w;
        const uint64_t t = test::command(w, 10'000, kEwen, 9, {});
        test::command(w, t + 10'000, header(0b01, 3) << 16 | 0x1234, 25, {});
        w.play(rom);
        // Stops here if a command is absent, because the next line indexes the second one.
        ASSERT_EQ(rom.commands().size(), 2u);
        EXPECT_EQ(sim::describe(rom.commands()[1], rom), k.expected);
    }
}

TEST(BusLog, PartsMergeInTimeOrder)
{
    sim::Eeprom93 a(64), b(256);
    test::Waveform wa, wb;
    test::command(wa, 10'000, kEwen, 9, {});
    test::command(wa, 1'000'000, kEwds, 9, {});
    test::command(wb, 500'000, 0b100'1100'0000, 11, {});  // EWEN of a 93C66: 8 address bits
    // Each part is played to its end in turn, so b's EWEN at 0.5 ms can land between a's two
    // commands only if the log sorts by time.
    wa.play(a);
    wb.play(b);
    std::vector<std::string> adapters;
    EXPECT_EQ(entries(sim::format_bus_log({{0, &a}, {1, &b}}), &adapters),
              (std::vector<std::string>{"EWEN", "EWEN", "EWDS"}));
    EXPECT_EQ(adapters, (std::vector<std::string>{"0", "1", "0"}));
}

TEST(BusLog, TimeIsMillisecondsToTheMicrosecond)
{
    EXPECT_EQ(sim::format_ms(0), "0.000 ms");
    // Part microseconds are cut off, not rounded: 999 ns gives 0.000, and 12,345,678 ns gives
    // 12.345 rather than 12.346.
    EXPECT_EQ(sim::format_ms(999), "0.000 ms");
    EXPECT_EQ(sim::format_ms(12'345'678), "12.345 ms");
    EXPECT_EQ(sim::format_ms(1'000'001'000), "1000.001 ms");
}

}  // namespace
