// The whole job through macstamp-sim and its machine file: programming, the
// dump, and the ways the operator's entry can end a run. The faults of the
// part and the unreadable files are the sweep's (test_sweep), in-process.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/cli.h"
#include "support/expected.h"
#include "support/machine_doc.h"
#include "support/param_names.h"

namespace {

using json = nlohmann::json;
using namespace test;

// The default bench: adapter 0 is an 82559 with a 64-word part on the byte
// register, 1 an 82540EM (EECD, 64 words), 2 an 82546EB (EECD, 256 words).

std::string Prompt(int lan) { return "\nPlease scan MAC for LAN " + std::to_string(lan) + ": "; }

// Writes the default bench out to path: a run that programs nothing.
void WriteDefaultBench(const std::string &path)
{
    const test::RunResult r = test::run_sim({"--machine", path, "-a", "0"});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.err, "");
}

// A machine file of the default bench, changed by edit before the run.
std::string Bench(const std::function<void(json &)> &edit = nullptr)
{
    const std::string path = test::temp_dir() + "/bench.json";
    if (edit) {
        WriteDefaultBench(path);
        json doc = json::parse(test::read_file(path));
        edit(doc);
        test::write_file(path, doc.dump(2));
    }
    return path;
}

// On the default bench, adapter n is the machine file's function n.
Words Eeprom(const std::string &bench, int adapter) { return test::SavedWords(bench, static_cast<size_t>(adapter)); }

// A 256-word template, every word different, eight to a line.
Words Template()
{
    Words w(256);
    for (size_t i = 0; i < w.size(); ++i) w[i] = static_cast<uint16_t>(i * 0x1357 + 0x2468);
    return w;
}

std::string EepFile(const std::string &text) { return test::write_file(test::temp_dir() + "/image.eep", text); }

std::string ProgramOut(int lan) { return kBanner + Prompt(lan) + "\n"; }

// --- Programming in each flavour and size ------------------------------------

struct Part {
    const char *name;
    int adapter;
    size_t words;
    std::function<void(json &)> edit;  // how the default bench is changed
    std::string err;                   // stderr of the programming run, after any template warning
};

// Adapter 0 is an 82559, whose driver (e100) takes the checksum from the
// part's last word; the others' driver (e1000) from word 63.
Words ProgrammedFor(const Part &p, const Words &file)
{
    return p.adapter == 0 ? ProgrammedE100(file, p.words) : Programmed(file, p.words);
}
void PrintTo(const Part &c, std::ostream *os) { *os << c.name; }

class Programming : public ::testing::TestWithParam<Part> {};

TEST_P(Programming, WritesFileMacAndChecksumThenDumpShowsThem)
{
    const Part &p = GetParam();
    const std::string bench = Bench(p.edit);
    const Words file = Template();
    const std::string eep = EepFile(EepText(file, 256));
    const std::string a = std::to_string(p.adapter);

    test::RunResult r = test::run_sim({"--machine", bench, "-i", eep, "-a", a}, kMac + "\n");
    EXPECT_EQ(r.out, ProgramOut(p.adapter + 1));
    // The 256-number template is taken for a 64-word part too, with a warning.
    EXPECT_EQ(r.err, (p.words == 64 ? "macstamp: EEP file " + eep +
                                          " holds 256 numbers, the EEPROM 64 words: the first "
                                          "64 are programmed\n"
                                    : "") +
                         p.err);
    EXPECT_EQ(r.status, 0);

    const Words expected = ProgrammedFor(p, file);
    const Words got = Eeprom(bench, p.adapter);
    ASSERT_EQ(got, expected);
    const size_t summed = p.adapter == 0 ? p.words : 64;
    uint16_t sum = 0;
    for (size_t i = 0; i < summed; ++i) sum = static_cast<uint16_t>(sum + got[i]);
    EXPECT_EQ(sum, 0xBABA);

    test::RunResult d = test::run_sim({"--machine", bench, "-d", "-a", a});
    EXPECT_EQ(d.out, Dump(expected));
    EXPECT_EQ(d.status, 0);
}

void Byte256(json &doc) { doc["functions"][0]["eeprom"]["words"] = 256; }

INSTANTIATE_TEST_SUITE_P(Parts, Programming,
                         ::testing::Values(Part{"Byte64", 0, 64, nullptr, ""}, Part{"Byte256", 0, 256, Byte256, ""},
                                           Part{"Eecd64", 1, 64, nullptr, ""},
                                           // The 82546EB's second port takes the address with bit 0 flipped.
                                           Part{"Eecd256", 2, 256, nullptr,
                                                "macstamp: port B of this board answers to 00:30:48:A1:B2:C2; "
                                                "check its label\n"}),
                         test::ByName());

TEST(Programming, DumpBeforeImageOptionStillProgramsFirst)
{
    const std::string bench = Bench();
    const Words file = Template();
    const std::string eep = EepFile(EepText(file, 64));
    test::RunResult r = test::run_sim({"--machine", bench, "-d", "-i", eep, "-a", "1"}, kMac + "\n");
    EXPECT_EQ(r.out, ProgramOut(2) + Dump(Programmed(file, 64)));
    EXPECT_EQ(r.status, 0);
}

TEST(Programming, FileFormsReadAsHexNumbers)
{
    const std::string bench = Bench();
    Words file = Template();
    // Words 3 to 6 in the odd forms a hand-edited template may hold.
    std::string text = "0 0 0\t0x1\n 0Xabcd\r\n\n0x003456   0000BEEF\t\t" + EepText(file, 64).substr(7 * 5);
    test::RunResult r = test::run_sim({"--machine", bench, "-i", EepFile(text), "-a", "0"}, kMac + "\n");
    EXPECT_EQ(r.out, ProgramOut(1));
    EXPECT_EQ(r.status, 0);
    file[3] = 0x0001, file[4] = 0xABCD, file[5] = 0x3456, file[6] = 0xBEEF;
    EXPECT_EQ(Eeprom(bench, 0), Programmed(file, 64));
}

// --- Files that cannot be used: nothing is written ---------------------------
// Missing, empty and malformed files on every part are the sweep's
// (test_sweep, UnreadableFile); here a file too short for the larger part.

TEST(BadFile, File64OnPart256ReportedAfterTheAddressAndNothingWritten)
{
    const std::string bench = Bench();
    WriteDefaultBench(bench);  // the bench as it starts
    const Words before = Eeprom(bench, 2);
    const std::string eep = EepFile(EepText(Template(), 64));

    test::RunResult r = test::run_sim({"--machine", bench, "-i", eep, "-a", "2"}, kMac + "\n");
    EXPECT_EQ(r.out, ProgramOut(3) + "EEP file " + eep + " reading error...\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(Eeprom(bench, 2), before);
}

// --- The forms of the MAC entry --------------------------------------------

struct Entry {
    const char *name;
    std::vector<std::string> options;
    std::string input;
    std::string prompt;
};
void PrintTo(const Entry &c, std::ostream *os) { *os << c.name; }

class EntryTest : public ::testing::TestWithParam<Entry> {};

TEST_P(EntryTest, GivesTheSameWords)
{
    const Entry &c = GetParam();
    const std::string bench = Bench();
    const Words file = Template();
    std::vector<std::string> args = {"--machine", bench, "-i", EepFile(EepText(file, 64)), "-a", "0"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    test::RunResult r = test::run_sim(args, c.input);
    EXPECT_EQ(r.out, kBanner + c.prompt + "\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(Eeprom(bench, 0), Programmed(file, 64));
}

INSTANTIATE_TEST_SUITE_P(
    Forms, EntryTest,
    ::testing::Values(Entry{"LowerCase", {}, "003048a1b2c3\n", Prompt(1)},
                      Entry{"NoLineEnd", {}, "003048A1B2C3", Prompt(1)},
                      Entry{"FirstWordOnly", {}, " \t\n003048A1B2C3 FFFFFFFFFFFF\n", Prompt(1)},
                      Entry{"Prefix", {"-p", "003048"}, "A1B2C3\n", "\nPlease scan MAC (last 6 digits) for LAN 1: "},
                      Entry{"Label", {"-s", "P2"}, "003048A1B2C3\n", "\nPlease scan MAC for LAN P2: "},
                      Entry{"PrefixAndLabel",
                            {"-s", "P2", "-p", "003048"},
                            "a1b2c3\n",
                            "\nPlease scan MAC (last 6 digits)  for LAN P2: "}),
    test::ByName());

// --- Entries that are not an address -------------------------------------------

struct Refusal {
    const char *name;
    std::vector<std::string> options;
    std::string bad;        // one refused entry
    std::string complaint;  // the line on stderr
    std::string good;       // what the operator enters next
};
void PrintTo(const Refusal &c, std::ostream *os) { *os << c.name; }

const std::string kNotMac = "macstamp: not a MAC address: expected 12 hexadecimal digits\n";
const std::string kNotMacAfter = "macstamp: not a MAC address: expected 6 hexadecimal digits after the prefix 003048\n";

class RefusalTest : public ::testing::TestWithParam<Refusal> {};

TEST_P(RefusalTest, AskedAgainThenProgrammed)
{
    const Refusal &c = GetParam();
    const std::string bench = Bench();
    const Words file = Template();
    std::vector<std::string> args = {"--machine", bench, "-i", EepFile(EepText(file, 64)), "-a", "0"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const std::string prompt = c.options.empty() ? Prompt(1) : "\nPlease scan MAC (last 6 digits) for LAN 1: ";
    test::RunResult r = test::run_sim(args, c.bad + "\n" + c.good + "\n");
    EXPECT_EQ(r.out, kBanner + prompt + prompt + "\n");
    EXPECT_EQ(r.err, c.complaint);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(Eeprom(bench, 0), Programmed(file, 64));
}

INSTANTIATE_TEST_SUITE_P(
    Entries, RefusalTest,
    ::testing::Values(Refusal{"LetterOForZero", {}, "OO3O48A1B2C3", kNotMac, kMac},
                      Refusal{"NotHex", {}, "00304GA1B2C3", kNotMac, kMac},
                      Refusal{"Short", {}, "003048A1B2C", kNotMac, kMac},
                      Refusal{"Long", {}, "003048A1B2C3D", kNotMac, kMac},
                      Refusal{"Separators", {}, "00:30:48:A1:B2:C3", kNotMac, kMac},
                      Refusal{"FarTooLong", {}, std::string(200, 'A'), kNotMac, kMac},
                      Refusal{"ZeroByteInside", {}, kMac + std::string(1, '\0') + "FF", kNotMac, kMac},
                      Refusal{"WholeAddressAfterPrefix", {"-p", "003048"}, kMac, kNotMacAfter, "A1B2C3"},
                      Refusal{"ShortAfterPrefix", {"-p", "003048"}, "A1B2C", kNotMacAfter, "A1B2C3"}),
    test::ByName());

struct NoAddress {
    const char *name;
    std::string input;
    int prompts;
    std::string err;
};
void PrintTo(const NoAddress &c, std::ostream *os) { *os << c.name; }

class NoAddressTest : public ::testing::TestWithParam<NoAddress> {};

TEST_P(NoAddressTest, EndOfInputWritesNothing)
{
    const NoAddress &c = GetParam();
    const std::string bench = Bench();
    WriteDefaultBench(bench);
    const Words before = Eeprom(bench, 0);
    test::RunResult r = test::run_sim({"--machine", bench, "-i", EepFile(EepText(Template(), 64)), "-a", "0"}, c.input);
    std::string out = kBanner;
    for (int i = 0; i < c.prompts; ++i) out += Prompt(1);
    EXPECT_EQ(r.out, out + "\n");
    EXPECT_EQ(r.err, c.err + "macstamp: no MAC address entered; nothing written\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(Eeprom(bench, 0), before);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, NoAddressTest,
    ::testing::Values(NoAddress{"Nothing", "", 1, ""}, NoAddress{"OnlyWhiteSpace", " \n\t\n", 1, ""},
                      NoAddress{"AfterARefusal", "XYZ\n", 2, kNotMac},
                      // A long scan must be refused whole, not cut so that
                      // its tail is taken as the next entry.
                      NoAddress{"LongScanEndingInAnAddress", std::string(63, 'F') + kMac, 2, kNotMac}),
    test::ByName());

// --- The dump ------------------------------------------------------------------

TEST(Dump, ShowsTheBenchAsItIs)
{
    const std::string bench = Bench();
    WriteDefaultBench(bench);
    for (int adapter = 0; adapter < 3; ++adapter) {
        test::RunResult r = test::run_sim({"--machine", bench, "-D", "-a", std::to_string(adapter)});
        EXPECT_EQ(r.out, Dump(Eeprom(bench, adapter))) << "adapter " << adapter;
        EXPECT_EQ(r.status, 0);
    }
}

}  // namespace
