// Bad hardware and bad files against the whole run: for every register
// flavour, part size, EEPROM fault and operation, the run ends, says exactly
// what happened, returns the documented status, and leaves the part either
// unchanged or written up to the failing word and no further.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "run/run.h"
#include "sim/eeprom93.h"
#include "sim/line_observer.h"
#include "sim/machine.h"
#include "support/cli.h"
#include "support/expected.h"
#include "support/in_process.h"
#include "support/machine_doc.h"
#include "support/param_names.h"

namespace {

using json = nlohmann::json;
using namespace test;
using Kind = sim::EepromCommand::Kind;

const std::string kPrompt = "\nPlease scan MAC for LAN 1: ";
const std::string kNoGrant = "macstamp: the controller did not grant access to the EEPROM\n";
// A part whose write cycle never ends ignores the write disable too.
const std::string kStillEnabled =
    "macstamp: the EEPROM may still be write-enabled: switch the board off before removing it\n";
constexpr uint32_t kREQ = 0x40;
// The longest run here programs and dumps 256 words with a 3 ms write cycle,
// a little under 2 s of bench time; a run that waits for ever never ends.
constexpr uint64_t kRunBoundNs = 5'000'000'000;

enum class Flavour { Byte, Eecd };
enum class Fault { None, Absent, NeverBusy, StuckBusy, NoGrant };
enum class Op { Dump, Program, Both };

const char *Name(Flavour f) { return f == Flavour::Byte ? "Byte" : "Eecd"; }
const char *Name(Fault f)
{
    switch (f) {
    case Fault::None: return "None";
    case Fault::Absent: return "Absent";
    case Fault::NeverBusy: return "NeverBusy";
    case Fault::StuckBusy: return "StuckBusy";
    case Fault::NoGrant: return "NoGrant";
    }
    return "?";
}
const char *FaultField(Fault f)
{
    switch (f) {
    case Fault::Absent: return "absent";
    case Fault::NeverBusy: return "never_busy";
    case Fault::StuckBusy: return "stuck_busy";
    case Fault::NoGrant: return "no_grant";
    default: return nullptr;
    }
}
const char *Name(Op o) { return o == Op::Dump ? "Dump" : o == Op::Program ? "Program" : "ProgramAndDump"; }

// Each register flavour with each part size: every case below runs on all four.
struct PartKind {
    Flavour flavour;
    unsigned words;
};
const PartKind kParts[] = {{Flavour::Byte, 64}, {Flavour::Byte, 256}, {Flavour::Eecd, 64}, {Flavour::Eecd, 256}};
std::string Name(const PartKind &p) { return Name(p.flavour) + std::to_string(p.words); }

// What the part holds before the run, and the template programmed into it:
// every word different from its old value.
Words OldWords(unsigned n)
{
    Words w(n);
    for (unsigned i = 0; i < n; ++i) w[i] = static_cast<uint16_t>(0x1000 + i * 3);
    return w;
}
Words FileWords()
{
    Words w(256);
    for (unsigned i = 0; i < 256; ++i) w[i] = static_cast<uint16_t>(0xC000 ^ (i * 0x0101));
    return w;
}
// The image as the programming run makes it for a part: the checksum where
// the controller's driver looks, the last word for the 82559 (e100), word 63
// for the 82540EM (e1000).
Words Programmed(const PartKind &p)
{
    return p.flavour == Flavour::Byte ? test::ProgrammedE100(FileWords(), p.words)
                                      : test::Programmed(FileWords(), p.words);
}

// One controller as adapter 0: an 82559 on the byte register, or an 82540EM
// on EECD, with a part of the given size holding OldWords.
json Bench(const PartKind &part, Fault fault)
{
    PciFunction f =
        part.flavour == Flavour::Byte ? Nic8255x(0, 3, 0x0000E001) : NicEecd(0, 5, 0x100E, 0x0000C001, 0, 0x18);
    f.words = static_cast<int>(part.words);
    f.data = OldWords(part.words);
    if (FaultField(fault) != nullptr) f.faults = {FaultField(fault)};
    return MachineDoc({f});
}

using Outcome = test::InProcessRun;

// Puts a fault on the part once `after` words have started their write
// cycle, so that word `after` is the first to fail.
class FaultAtWord : public sim::LineObserver {
public:
    FaultAtWord(sim::Eeprom93 &part, Fault fault, size_t after) : part_(part), fault_(fault), after_(after) {}
    void lines_driven(size_t, uint32_t, bool, bool, uint64_t) override
    {
        const auto &log = part_.commands();
        for (; seen_ < log.size(); ++seen_)
            if (log[seen_].kind == Kind::Write) ++writes_;
        if (writes_ < after_) return;
        if (fault_ == Fault::NeverBusy) part_.faults.never_busy = true;
        if (fault_ == Fault::StuckBusy) part_.faults.stuck_busy = true;
    }

private:
    sim::Eeprom93 &part_;
    Fault fault_;
    size_t after_;
    size_t seen_ = 0;
    size_t writes_ = 0;
};

class OnTheBench : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A run that never ends fails the test instead of holding up the suite.
        std::signal(SIGALRM, SIG_DFL);
        alarm(300);
        ResetProgramState();
    }
    void TearDown() override
    {
        alarm(0);
        sim::attach(nullptr);
    }

    void Load(const json &doc)
    {
        std::string error;
        machine_ = sim::Machine::from_json(doc, error);
        ASSERT_NE(machine_, nullptr) << error;
        sim::attach(machine_.get());
    }

    std::string EepFile(size_t words)
    {
        return test::write_file(test::temp_dir() + "/image.eep", EepText(FileWords(), words));
    }

    sim::Eeprom93 &Part() { return *machine_->eeprom(0); }
    // However the run ended, EECD's lines were given back.
    void ExpectLinesGivenBack(const PartKind &part) const
    {
        if (part.flavour == Flavour::Eecd) {
            EXPECT_EQ(machine_->eecd(0) & kREQ, 0u) << "the lines were not given back";
        }
    }

    std::unique_ptr<sim::Machine> machine_;
};

// --- Every fault against every operation -------------------------------------

struct Case {
    PartKind part;
    Fault fault;
    Op op;
};

std::vector<Case> AllCases()
{
    std::vector<Case> cases;
    for (const PartKind &p : kParts)
        for (Fault fa : {Fault::None, Fault::Absent, Fault::NeverBusy, Fault::StuckBusy, Fault::NoGrant})
            for (Op op : {Op::Dump, Op::Program, Op::Both})
                // The byte register has no grant to withhold (see ByteNoGrant).
                if (!(p.flavour == Flavour::Byte && fa == Fault::NoGrant)) cases.push_back({p, fa, op});
    return cases;
}

class Sweep : public OnTheBench, public ::testing::WithParamInterface<Case> {};

TEST_P(Sweep, EndsSaysAndLeavesThePartAsDocumented)
{
    const Case &c = GetParam();
    Load(Bench(c.part, c.fault));
    const Words old = OldWords(c.part.words);
    const bool program = c.op != Op::Dump, dump = c.op != Op::Program;

    // With no part fitted DO floats high, so the byte register's size probe
    // never sees the dummy zero and takes a 64-word part; EECD reports the
    // size the board is strapped for.
    const unsigned seen = c.part.flavour == Flavour::Byte && c.fault == Fault::Absent ? 64 : c.part.words;

    // What the part holds after the programming run, and what it says.
    Words after = old;
    std::string out, err;
    bool failed = false;
    if (program) {
        out += kBanner + kPrompt + "\n";
        switch (c.fault) {
        case Fault::None: after = Programmed(c.part); break;
        case Fault::Absent:  // DO high: the part never shows busy
            out += " Timeout1! Write fail!";
            failed = true;
            break;
        case Fault::NeverBusy:  // word 0 written, busy never shown
            after[0] = Programmed(c.part)[0];
            out += " Timeout1! Write fail!";
            failed = true;
            break;
        case Fault::StuckBusy:  // word 0's cycle never ends and never lands
            out += " Timeout2! Write fail!";
            err += kStillEnabled;
            failed = true;
            break;
        case Fault::NoGrant:
            out += " Write fail!";
            err += kNoGrant;
            failed = true;
            break;
        }
    }
    if (dump) {
        switch (c.fault) {
        case Fault::Absent: out += Dump(Words(seen, 0xFFFF)); break;
        case Fault::NoGrant:
            out += kHeader;
            err += kNoGrant;
            failed = true;
            break;
        case Fault::StuckBusy:
            // After a write whose cycle never ends the part takes no
            // instruction and holds DO low (busy): every word reads 0000.
            out += Dump(program ? Words(seen, 0x0000) : old);
            break;
        default: out += Dump(after); break;
        }
    }

    std::vector<std::string> args = {"-a", "0"};
    // A template of the size the run detects: a larger one draws a warning.
    if (program) args.insert(args.end(), {"-i", EepFile(seen)});
    if (dump) args.push_back("-d");
    const Outcome r = RunInProcess(args, kMac + "\n");

    EXPECT_EQ(r.out, out);
    EXPECT_EQ(r.err, err);
    EXPECT_EQ(r.status, failed ? 1 : 0);
    EXPECT_EQ(Part().words(), after);
    EXPECT_LT(machine_->now_ns(), kRunBoundNs);
    ExpectLinesGivenBack(c.part);
}

INSTANTIATE_TEST_SUITE_P(Faults, Sweep, ::testing::ValuesIn(AllCases()), [](const auto &param_info) {
    const Case &c = param_info.param;
    return Name(c.part) + "_" + Name(c.fault) + "_" + Name(c.op);
});

// no_grant is a fault of the EECD handshake. The byte register has no grant
// to withhold, so a machine file that puts it on a byte-register part is
// refused, naming the field, and no run takes place.
class ByteNoGrant : public ::testing::TestWithParam<unsigned> {};

TEST_P(ByteNoGrant, MachineFileRefused)
{
    const std::string path =
        test::write_file(test::temp_dir() + "/bench.json", Bench({Flavour::Byte, GetParam()}, Fault::NoGrant).dump(2));
    const std::string before = test::read_file(path);
    for (const char *op : {"-d", "-i"}) {
        std::vector<std::string> args = {"--machine", path, "-a", "0", op};
        if (std::string(op) == "-i") args.push_back(path);
        test::RunResult r = test::run_sim(args, kMac + "\n");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "macstamp-sim: " + path +
                             ": functions[0].eeprom.faults[0]: no_grant needs an eeprom_port of style \"eecd\"\n");
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(test::read_file(path), before);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, ByteNoGrant, ::testing::Values(64u, 256u), test::PartSizeName);

// --- A failure at word k: the words before it new, the words after it old -------

struct AtWord {
    PartKind part;
    Fault fault;
    unsigned k;
};

std::vector<AtWord> AtWordCases()
{
    std::vector<AtWord> cases;
    for (const PartKind &p : kParts)
        for (Fault fa : {Fault::NeverBusy, Fault::StuckBusy})
            for (unsigned k : {1u, 37u, p.words - 1}) cases.push_back({p, fa, k});
    return cases;
}

class FailureAtWord : public OnTheBench, public ::testing::WithParamInterface<AtWord> {};

TEST_P(FailureAtWord, StopsThere)
{
    const AtWord &c = GetParam();
    Load(Bench(c.part, Fault::None));
    FaultAtWord observer(Part(), c.fault, c.k);
    machine_->set_line_observer(&observer);
    const Words old = OldWords(c.part.words), image = Programmed(c.part);

    const Outcome r = RunInProcess({"-a", "0", "-i", EepFile(c.part.words)}, kMac + "\n");
    machine_->set_line_observer(nullptr);

    const std::string timeout = c.fault == Fault::NeverBusy ? " Timeout1!" : " Timeout2!";
    EXPECT_EQ(r.out, kBanner + kPrompt + "\n" + timeout + " Write fail!");
    EXPECT_EQ(r.err, c.fault == Fault::StuckBusy ? kStillEnabled : "");
    EXPECT_EQ(r.status, 1);
    const Words &got = Part().words();
    for (unsigned i = 0; i < c.k; ++i) ASSERT_EQ(got[i], image[i]) << "word " << i << " before the failure";
    for (unsigned i = c.k + 1; i < c.part.words; ++i) ASSERT_EQ(got[i], old[i]) << "word " << i << " after the failure";
    // Word k: the part never finished it under stuck_busy; it took it at
    // once under never_busy.
    EXPECT_EQ(got[c.k], c.fault == Fault::StuckBusy ? old[c.k] : image[c.k]);
    // Nothing was sent after the failing word but EWDS.
    const auto &log = Part().commands();
    size_t writes = 0, last_write = 0;
    for (size_t i = 0; i < log.size(); ++i)
        if (log[i].kind == Kind::Write) ++writes, last_write = i;
    EXPECT_EQ(writes, c.k + 1);
    EXPECT_EQ(log[last_write].address, c.k);
    EXPECT_LT(machine_->now_ns(), kRunBoundNs);
    ExpectLinesGivenBack(c.part);
}

INSTANTIATE_TEST_SUITE_P(Words, FailureAtWord, ::testing::ValuesIn(AtWordCases()), [](const auto &param_info) {
    const AtWord &c = param_info.param;
    return Name(c.part) + "_" + Name(c.fault) + "_Word" + std::to_string(c.k);
});

// --- A file that cannot be read: no command that writes reaches the part ----------

struct BadFile {
    const char *name;
    // The file for a part of n words.
    std::string (*make)(unsigned n);
};

std::string NoFile(unsigned) { return test::temp_dir() + "/none.eep"; }
std::string EmptyFile(unsigned) { return test::write_file(test::temp_dir() + "/empty.eep", ""); }
std::string Directory(unsigned) { return test::temp_dir(); }
std::string CommaSeparated(unsigned n)
{
    std::string t;
    for (unsigned i = 0; i < n; ++i) t += Hex4(static_cast<uint16_t>(i)) + ",";
    return test::write_file(test::temp_dir() + "/commas.eep", t);
}
std::string OneWordShort(unsigned n)
{
    return test::write_file(test::temp_dir() + "/short.eep", EepText(FileWords(), n - 1));
}
std::string StrayText(unsigned n)
{
    return test::write_file(test::temp_dir() + "/stray.eep",
                            EepText(FileWords(), 40) + "12G4 " + EepText(FileWords(), n));
}

const BadFile kBadFiles[] = {{"Missing", NoFile},
                             {"Empty", EmptyFile},
                             {"Directory", Directory},
                             {"CommaSeparated", CommaSeparated},
                             {"OneWordShort", OneWordShort},
                             {"StrayText", StrayText}};

struct Unread {
    PartKind part;
    BadFile file;
};

std::vector<Unread> UnreadCases()
{
    std::vector<Unread> cases;
    for (const PartKind &p : kParts)
        for (const BadFile &f : kBadFiles) cases.push_back({p, f});
    return cases;
}

class UnreadableFile : public OnTheBench, public ::testing::WithParamInterface<Unread> {};

TEST_P(UnreadableFile, NoWriteCommandReachesThePart)
{
    const Unread &c = GetParam();
    Load(Bench(c.part, Fault::None));
    const std::string eep = c.file.make(c.part.words);

    const Outcome r = RunInProcess({"-a", "0", "-i", eep}, kMac + "\n");

    EXPECT_EQ(r.out, kBanner + kPrompt + "\n" + "EEP file " + eep + " reading error...\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(Part().words(), OldWords(c.part.words));
    for (const sim::EepromCommand &cmd : Part().commands()) {
        EXPECT_NE(cmd.kind, Kind::Ewen);
        EXPECT_NE(cmd.kind, Kind::Write);
        EXPECT_NE(cmd.kind, Kind::Erase);
        EXPECT_NE(cmd.kind, Kind::Eral);
        EXPECT_NE(cmd.kind, Kind::Wral);
        EXPECT_NE(cmd.kind, Kind::Ewds);
    }
    ExpectLinesGivenBack(c.part);
}

INSTANTIATE_TEST_SUITE_P(Files, UnreadableFile, ::testing::ValuesIn(UnreadCases()), [](const auto &param_info) {
    return Name(param_info.param.part) + "_" + param_info.param.file.name;
});

}  // namespace
