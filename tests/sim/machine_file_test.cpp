// macstamp-sim with a machine file: created when missing, left byte for byte
// alone by a run that programs nothing, saved after one that does, refused
// with one line naming file and field when malformed.
#include <gtest/gtest.h>

#include <filesystem>
#include <utility>

#include <nlohmann/json.hpp>

#include "sim/machine.h"
#include "support/cli.h"
#include "support/expected.h"
#include "support/machine_doc.h"

namespace {

using nlohmann::json;

// A hand-written file in its own layout: key order, integers next to hex
// strings, lower-case digits and a short data list must all survive.
constexpr const char *kHandWritten = R"({ "functions": [
  { "vendor_id": "0x8086", "device_id": "0x1229", "bus": 0, "device": 3,
    "config": { "0x14": "0x0000e001" },
    "eeprom_port": { "style": "byte", "bar": 20, "offset": "0x0E" },
    "eeprom": { "words": 64, "data": ["0x3000", "0xa148", "0xC3B2", "0x0A03"], "faults": [] } },
  { "bus": 0, "device": 5, "function": 0, "vendor_id": "0x8086", "device_id": "0x100E",
    "config": { "0x18": "0x0000C001" },
    "eeprom_port": { "style": "eecd", "bar": "0x18", "grant_after": 2 },
    "eeprom": { "words": 256, "write_cycle_us": 2000 } }
] }
)";

// The run without --machine serves as the reference for status and output. The created file is
// compared as parsed JSON, so its layout is free to change.
TEST(MachineFile, MissingFileIsCreatedFromTheDefaultBench)
{
    std::string file = test::temp_dir() + "/bench.json";
    test::RunResult with_file = test::run_sim({"--machine", file, "-a", "9"});
    test::RunResult without = test::run_sim({"-a", "9"});
    EXPECT_EQ(with_file.status, 255);
    EXPECT_EQ(with_file.status, without.status);
    EXPECT_EQ(with_file.out, without.out);
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(json::parse(test::read_file(file)), sim::Machine::default_bench());
}

// The file is compared as raw text: parsing it and writing it back would already fail, for example
// by reordering keys or turning the bar given as 20 into a hex string.
TEST(MachineFile, RunsThatProgramNothingLeaveItByteIdentical)
{
    std::string file = test::write_file(test::temp_dir() + "/bench.json", kHandWritten);
    // The file lists two functions, so -a 0 and -a 1 dump and end with 0, while -a 9 ends with
    // 255.
    const std::vector<std::pair<std::vector<std::string>, int>> runs = {
        {{"--machine", file}, 0},
        {{"--machine", file, "-a", "9"}, 255},
        {{"--machine", file, "-a", "0", "-d"}, 0},
        {{"--machine", file, "-a", "1", "-d"}, 0},
    };
    // All runs share one file that is not restored in between, so a change made by one also fails
    // the later ones.
    for (const auto &[args, status] : runs) {
        test::RunResult r = test::run_sim(args);
        EXPECT_EQ(r.status, status) << args.size() << " arguments: " << r.err;
        EXPECT_EQ(test::read_file(file), kHandWritten) << args.size() << " arguments";
    }
    // The dumps above did reach the parts.
    const test::RunResult dump = test::run_sim({"--machine", file, "-a", "0", "-d"});
    EXPECT_EQ(dump.status, 0) << dump.err;
    // The expected dump is built from the file itself, which ties the output to the words of
    // function 0.
    EXPECT_EQ(dump.out, test::Dump(test::SavedWords(file, 0)));
}

// Programs a new address into the first function, checks the saved file word by word, then starts
// a second run on it to show that it loads again.
TEST(MachineFile, ProgrammedWordsAreSavedForTheNextRun)
{
    std::string dir = test::temp_dir();
    std::string file = test::write_file(dir + "/bench.json", kHandWritten);
    // The input line carries the six address bytes. Each pair is stored low byte first: 00 30
    // gives 0x3000, 48 12 gives 0x1248 and AB 34 gives 0x34AB.
    test::RunResult r =
        test::run_sim({"--machine", file, "-a", "0", "-i", std::string(MACSTAMP_SOURCE_DIR) + "/examples/82559-64.eep"},
                      "00304812AB34\n");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    json doc = json::parse(test::read_file(file));
    const json &data = doc["functions"][0]["eeprom"]["data"];
    // The hand-written list had four entries; saving writes out the whole part. This has to be an
    // ASSERT, because the loop below indexes 64 entries of a const array, which nlohmann::json
    // does not bounds-check.
    ASSERT_EQ(data.size(), 64u);
    EXPECT_EQ(data[0], "0x3000");
    EXPECT_EQ(data[1], "0x1248");
    EXPECT_EQ(data[2], "0x34AB");
    uint16_t sum = 0;
    // The addition is done in int, so the cast brings the sum back to 16 bits and drops the
    // carries.
    for (size_t i = 0; i < 64; ++i) sum = static_cast<uint16_t>(sum + test::WordOf(data[i]));
    // The address words count towards this sum, so the run must have stored a checksum that
    // matches the new address.
    EXPECT_EQ(sum, 0xBABA);
    // Only the EEPROM words were rewritten; the other function is as it was.
    json before = json::parse(kHandWritten);
    // JSON equality ignores layout and key order but not the spelling of strings, so "0x0000e001"
    // has to keep its lower-case digits.
    EXPECT_EQ(doc["functions"][0]["config"], before["functions"][0]["config"]);
    EXPECT_EQ(doc["functions"][1]["eeprom_port"], before["functions"][1]["eeprom_port"]);
    // This function had no data list at all; the save adds one covering its 256 words.
    EXPECT_EQ(doc["functions"][1]["eeprom"]["data"].size(), 256u);
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);

    const test::RunResult dump = test::run_sim({"--machine", file, "-a", "0", "-d"});
    EXPECT_EQ(dump.status, 0) << dump.err;
    EXPECT_EQ(dump.out, test::Dump(test::SavedWords(file, 0)));
}

struct Malformed {
    std::string text;
    const char *message;  // after "macstamp-sim: FILE: "
};

// The members of a valid function, without braces, so that a case can append a faulty field or use
// the same function twice. With "function" left out, the duplicate is reported as 00:03.0.
constexpr const char *kFn = R"("bus": 0, "device": 3, "vendor_id": "0x8086", "device_id": "0x1229")";

TEST(MachineFile, MalformedFileIsRefusedAndLeftAlone)
{
    const std::string fn = kFn;
    const Malformed cases[] = {
        {R"({"functions": [})", "line 1, column 16: not valid JSON"},
        {"{\"functions\": [\n  {\"bus\": 0,,}\n]}", "line 2, column 13: not valid JSON"},
        {"", "line 1, column 1: not valid JSON"},
        {R"({"function": []})", "(document).function: unknown field"},
        {R"({"functions": {}})", "functions: must be an array"},
        {R"({"functions": [{"bus": 0, "device": 3, "vendor_id": "0x80G6", "device_id": "0x1229"}]})",
         R"(functions[0].vendor_id: "0x80G6" is not a "0x" hexadecimal number)"},
        {R"({"functions": [{"bus": 0, "device": 3, "vendor_id": "0x8086", "device_id": "1229"}]})",
         R"(functions[0].device_id: "1229" is not a "0x" hexadecimal number)"},
        {R"({"functions": [{"bus": 0, "vendor_id": "0x8086", "device_id": "0x1229"}]})",
         "functions[0].device: missing"},
        {R"({"functions": [{)" + fn + R"(}, {"bus": 256, "device": 0, "vendor_id": 1, "device_id": 2}]})",
         "functions[1].bus: must be 0 to 255"},
        {R"({"functions": [{)" + fn + R"(}, {)" + fn + R"(}]})", "functions[1]: 00:03.0 is also functions[0]"},
        {R"({"functions": [{)" + fn + R"(, "eeprom": {"words": 65}}]})",
         "functions[0].eeprom.words: must be 64 or 256"},
        {R"({"functions": [{)" + fn + R"(, "eeprom": {"words": 64, "data": ["0x10000"]}}]})",
         "functions[0].eeprom.data[0]: must be 0 to 0xFFFF"},
        {R"({"functions": [{)" + fn + R"(, "eeprom": {"words": 64, "faults": ["absent", "slow"]}}]})",
         "functions[0].eeprom.faults[1]: must be one of absent, never_busy, stuck_busy, no_grant or a stuck_bit "
         "object"},
        {R"({"functions": [{)" + fn + R"(, "eeprom": {"words": 64, "faults": ["no_grant"]}}]})",
         R"(functions[0].eeprom.faults[0]: no_grant needs an eeprom_port of style "eecd")"},
        {R"({"functions": [{)" + fn + R"(, "eeprom_port": {"style": "eecd", "bar": "0x18"}}]})",
         "functions[0].eeprom_port.bar: config has no dword 0x18"},
        {R"({"functions": [{)" + fn +
             R"(, "config": {"0x18": "0xFEBE0000"}, "eeprom_port": {"style": "eecd", "bar": "0x18"}}]})",
         "functions[0].eeprom_port.bar: BAR 0x18 holds 0xFEBE0000, not an I/O address"},
        {R"({"functions": [{)" + fn + R"(, "eeprom_port": {"style": "word", "bar": "0x14"}}]})",
         R"(functions[0].eeprom_port.style: must be "byte" or "eecd")"},
        {R"({"functions": [{)" + fn + R"(, "eeprom_prot": {}}]})", "functions[0].eeprom_prot: unknown field"},
    };
    std::string dir = test::temp_dir();
    for (const Malformed &c : cases) {
        std::string file = test::write_file(dir + "/bench.json", c.text);
        // Asks for a dump, so the empty stdout checked below shows that the file was refused
        // before any words were printed.
        test::RunResult r = test::run_sim({"--machine", file, "-a", "0", "-d"});
        EXPECT_EQ(r.status, 255) << c.text;
        // Comparing all of stderr also rules out a second message after the first.
        EXPECT_EQ(r.err, "macstamp-sim: " + file + ": " + c.message + "\n") << c.text;
        EXPECT_EQ(r.out, "") << c.text;
        EXPECT_EQ(test::read_file(file), c.text);
    }
    // A directory exists but cannot be read as a file, so it must be reported with the system's
    // error text and not handled like a missing file.
    test::RunResult r = test::run_sim({"--machine", dir, "-a", "0"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "macstamp-sim: " + dir + ": cannot read: Is a directory\n");
}

TEST(SimOptions, MissingValueIsRefusedBeforeTheToolRuns)
{
    // The first list names its type because the loop deduces the element type from it; a bare
    // braced list has no type to deduce.
    for (const std::vector<std::string> &args : {std::vector<std::string>{"--machine"}, {"--machine", "", "-a", "0"}}) {
        test::RunResult r = test::run_sim(args);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, "macstamp-sim: --machine needs a file name\n");
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace
