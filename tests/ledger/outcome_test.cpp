// Every way a programming run ends, as the ledger records it: the run in this
// process on the default simulated bench, the part made to fail at a chosen
// word, and the record read back from the real ledger file.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>

#include "ledger/host_name.h"
#include "ledger/ledger.h"
#include "ledger/text.h"
#include "run/run.h"
#include "seeprom/seeprom.h"
#include "sim/machine.h"
#include "support/cli.h"
#include "support/expected.h"
#include "support/in_process.h"
#include "support/ledger_facts.h"
#include "support/param_names.h"

namespace {

using ledger::Outcome;

// WRITE instructions the part has taken so far.
size_t WritesSent(const sim::Eeprom93 &part)
{
    size_t sent = 0;
    // Each Write command in the part's log adds one, since true counts as 1. The log is walked
    // afresh at each call, so the observers keep no counter of their own.
    for (const auto &cmd : part.commands()) sent += cmd.kind == sim::EepromCommand::Kind::Write;
    return sent;
}

// Acts on the part once `sent` WRITE instructions have reached it: a fault
// set then makes word `sent` the first to fail.
class AtWord : public sim::LineObserver {
public:
    // Keeps a reference to the part, so the machine that owns it must outlive the observer.
    AtWord(sim::Eeprom93 &part, std::function<void(sim::Eeprom93 &)> act, uint16_t sent)
        : part_(part), act_(std::move(act)), sent_(sent)
    {}
    void lines_driven(size_t, uint32_t, bool, bool, uint64_t) override
    {
        // done_ makes the act happen once: the VerifyFailed case changes a word with XOR, and a
        // second pass would change it back. With sent_ at 0 the act comes on the first line
        // change, before any WRITE.
        if (done_ || WritesSent(part_) < sent_) return;
        act_(part_);
        done_ = true;
    }

private:
    sim::Eeprom93 &part_;
    std::function<void(sim::Eeprom93 &)> act_;
    uint16_t sent_;
    bool done_ = false;
};

// One row of the table below: what the run is given, and what its record must say afterwards.
struct OutcomeCase {
    const char *name;
    std::string input;  // the operator's entry
    bool eep_exists;
    // A factory and not an observer, because the part does not exist until the test body has built
    // its machine. Null sets no fault.
    std::function<std::unique_ptr<AtWord>(sim::Eeprom93 &)> fault;
    Outcome outcome;
    // The word_reached expected, which is also the number of words written: 5 means words 0 to 4
    // went in and word 5 did not.
    uint16_t word;
    // Checked twice: as the status the run returns and as the exit_status in its record.
    int status;
};

// GoogleTest picks this overload up to print a case by its name instead of dumping the bytes of
// the struct.
void PrintTo(const OutcomeCase &c, std::ostream *os) { *os << c.name; }

class LedgerOutcome : public ::testing::TestWithParam<OutcomeCase> {
protected:
    // The cases share one process, and one of them sets the global StopSignal, so the state is
    // reset before each.
    void SetUp() override { ResetProgramState(); }
    // Runs also when an ASSERT leaves the body early, so the next test does not start attached to
    // this case's machine.
    void TearDown() override { sim::attach(nullptr); }
};

// The checks go from what holds for all outcomes to what holds for fewer of them. The early
// returns rely on that order, so a new check belongs above the first return whose outcome it also
// covers.
TEST_P(LedgerOutcome, IsRecordedWithTheWordReached)
{
    const OutcomeCase &c = GetParam();
    std::string error;
    auto machine = sim::Machine::from_json(sim::Machine::default_bench(), error);
    ASSERT_TRUE(machine) << error;
    sim::Eeprom93 &part = *machine->eeprom(0);
    // A copy, taken before the run writes to the part, to compare with previous_image in the
    // record.
    const test::Words before = part.words();
    std::unique_ptr<AtWord> fault = c.fault ? c.fault(part) : nullptr;
    // With no fault this passes null, and the run goes unobserved.
    machine->set_line_observer(fault.get());
    sim::attach(machine.get());

    const std::string dir = test::temp_dir();
    const std::string eep = dir + "/board.eep";
    // For FileError the path is still given to -i, but no file is there.
    if (c.eep_exists) test::write_file(eep, test::EepText(test::Words(64, 0x1234), 64));
    const std::string db = test::NewLedger(dir + "/ledger.db");
    test::InProcessRun run =
        test::RunInProcess({"-a", "0", "-i", eep, "--ledger", db, "--station", "bench-7"}, c.input);
    EXPECT_EQ(run.status, c.status) << run.err;

    auto opened = ledger::OpenLedger(db, ledger::OpenMode::ReadOnly);
    ASSERT_TRUE(opened) << opened.error().message;
    auto records = (*opened)->List({});
    ASSERT_TRUE(records);
    ASSERT_EQ(records->size(), 1u);
    const ledger::Record &r = records->front();
    // An ASSERT, because the lines below read through closing.
    ASSERT_TRUE(r.closing);
    EXPECT_EQ(r.closing->outcome, c.outcome);
    EXPECT_EQ(r.closing->word_reached, c.word);
    EXPECT_EQ(r.closing->exit_status, c.status);
    EXPECT_EQ(r.facts.station, "bench-7");
    EXPECT_EQ(r.facts.pci_location, "00:03.0");
    EXPECT_EQ(r.facts.vendor_id, 0x8086);
    EXPECT_EQ(r.facts.device_id, 0x1229);
    EXPECT_EQ(r.facts.eeprom_words, 64);
    // Expected for EntryEnded and FileError too: the old content is on record even when nothing
    // gets written.
    EXPECT_EQ(r.facts.previous_image, ledger::ImageText(before.data(), 64));
    // Input that ends before an address leaves the record without one.
    if (c.outcome == Outcome::EntryEnded) {
        EXPECT_EQ(r.mac, "");
        return;
    }
    EXPECT_EQ(r.mac, "00:30:48:A1:B2:C3");
    // The address was accepted before the template turned out to be missing, so the record has a
    // mac but no image and no template hash.
    if (!c.eep_exists) {
        EXPECT_EQ(r.closing->written_image, "");
        EXPECT_EQ(r.closing->template_sha256, "");
        return;
    }
    const test::Words image = test::Programmed(test::Words(64, 0x1234), 64);
    // The whole 64-word image is expected even when the run stopped at word 5; word_reached tells
    // how much of it got into the part.
    EXPECT_EQ(r.closing->written_image, ledger::ImageText(image.data(), 64));
    // A SHA-256 is 32 bytes, so 64 hex digits.
    EXPECT_EQ(r.closing->template_sha256.size(), 64u);
    // What the record says was written is what the part holds.
    if (c.outcome == Outcome::VerifyFailed) return;
    // Compares the words below c.word: 0 to 4 for WriteFailedAtWord5, none for WriteFailedAtWord0.
    // VerifyFailed has returned by now, as its word 10 was changed on purpose.
    for (uint16_t i = 0; i < c.word; ++i) EXPECT_EQ(part.words()[i], image[i]) << "word " << i;
}

// Captures by value, so the factory stays usable after the arguments of At are gone.
std::function<std::unique_ptr<AtWord>(sim::Eeprom93 &)> At(uint16_t sent, std::function<void(sim::Eeprom93 &)> act)
{
    return [=](sim::Eeprom93 &part) { return std::make_unique<AtWord>(part, act, sent); };
}

// Must stay above kOutcomes: objects at namespace scope in one file are initialized in order of
// definition, and the table copies this string.
const std::string kEntry = test::kMac + "\n";

// At(5) acts when words 0 to 4 have been sent, so word 5 is the first to meet the fault. At(64)
// acts after the last of 64 words, which leaves the fault to the verify. A run stopped by a signal
// ends with 128 plus its number, 143 for SIGTERM.
const OutcomeCase kOutcomes[] = {
    {"Programmed", kEntry, true, nullptr, Outcome::Programmed, 64, 0},
    {"WriteFailedAtWord5", kEntry, true, At(5, [](sim::Eeprom93 &p) { p.faults.never_busy = true; }),
     Outcome::WriteFailed, 5, 1},
    {"WriteFailedAtWord0", kEntry, true, At(0, [](sim::Eeprom93 &p) { p.faults.stuck_busy = true; }),
     Outcome::WriteFailed, 0, 1},
    // Word 10, long written, changes under the last word's write.
    {"VerifyFailed", kEntry, true, At(64, [](sim::Eeprom93 &p) { p.words()[10] ^= 0xFFFF; }), Outcome::VerifyFailed, 64,
     1},
    // The stop comes during word 8's write; the write ends before word 9.
    {"InterruptedAtWord9", kEntry, true, At(9, [](sim::Eeprom93 &) { StopSignal = SIGTERM; }), Outcome::Interrupted, 9,
     128 + SIGTERM},
    {"FileError", kEntry, false, nullptr, Outcome::FileError, 0, 1},
    {"EntryEnded", "", true, nullptr, Outcome::EntryEnded, 0, 1},
};

INSTANTIATE_TEST_SUITE_P(Ledger, LedgerOutcome, ::testing::ValuesIn(kOutcomes), test::ByName());

// Word 1 of the address reads back wrong: the board no longer shows the
// address, yet its own failed run must not keep it off the retry.
TEST(LedgerRetry, BoardWhoseAddressFailedVerifyGetsItOnTheRetry)
{
    ResetProgramState();
    std::string error;
    auto machine = sim::Machine::from_json(sim::Machine::default_bench(), error);
    ASSERT_TRUE(machine) << error;
    sim::Eeprom93 &part = *machine->eeprom(0);
    // Word 1 goes from 0xA148 to 0xA049, so the part then shows 00:30:49:A0:B2:C3.
    AtWord fault(
        part, [](sim::Eeprom93 &p) { p.words()[1] ^= 0x0101; }, 64);
    machine->set_line_observer(&fault);
    sim::attach(machine.get());
    const std::string dir = test::temp_dir();
    const std::string db = test::NewLedger(dir + "/ledger.db");
    const std::string eep = test::write_file(dir + "/board.eep", test::EepText(test::Words(64, 0x1234), 64));
    const std::vector<std::string> args = {"-a", "0", "-i", eep, "--ledger", db, "--station", "bench-7"};
    test::InProcessRun failed = test::RunInProcess(args, kEntry);
    EXPECT_EQ(failed.status, 1) << failed.err;

    // The retry uses the same machine, whose part still holds the changed word 1.
    machine->set_line_observer(nullptr);
    ResetProgramState();
    test::InProcessRun retry = test::RunInProcess(args, kEntry);
    sim::attach(nullptr);
    EXPECT_EQ(retry.status, 0);
    // Nothing but the usual ledger line: no refusal on account of record 1.
    EXPECT_EQ(retry.err, test::LedgerLine(db, "bench-7"));
    // 00:30:48:A1:B2:C3 as the 82559 keeps it, low byte first in each word.
    EXPECT_EQ(test::Words(part.words().begin(), part.words().begin() + 3), (test::Words{0x3000, 0xA148, 0xC3B2}));
    auto opened = ledger::OpenLedger(db, ledger::OpenMode::ReadOnly);
    ASSERT_TRUE(opened) << opened.error().message;
    auto records = (*opened)->List({});
    ASSERT_TRUE(records);
    ASSERT_EQ(records->size(), 2u);
    EXPECT_EQ(records->at(0).closing->outcome, Outcome::VerifyFailed);
    EXPECT_EQ(records->at(1).closing->outcome, Outcome::Programmed);
}

}  // namespace

namespace {

// Another program holds the ledger's write lock once `sent` WRITE
// instructions have reached the part, longer than the run waits for it: the
// record cannot be closed. With stop, a stop signal comes at the same moment.
class LockAtWord : public sim::LineObserver {
public:
    // The default of 10 falls in mid-write, when the reservation is already in the ledger but the
    // closing is not.
    LockAtWord(sim::Eeprom93 &part, std::string db, size_t sent = 10, bool stop = false)
        : part_(part), db_(std::move(db)), sent_(sent), stop_(stop)
    {}
    ~LockAtWord() override { Unlock(); }
    void lines_driven(size_t, uint32_t, bool, bool, uint64_t) override
    {
        // lock_ doubles as the mark that the lock was taken. After Unlock it is null again, so the
        // machine must be detached first or further line changes would take the lock anew.
        if (lock_ != nullptr || WritesSent(part_) < sent_) return;
        sqlite3_open(db_.c_str(), &lock_);
        sqlite3_exec(lock_, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
        if (stop_) StopSignal = SIGTERM;
    }
    void Unlock()
    {
        // Closing the connection rolls its open transaction back, which frees the lock.
        if (lock_ != nullptr) sqlite3_close(lock_);
        lock_ = nullptr;
    }

private:
    sim::Eeprom93 &part_;
    std::string db_;
    size_t sent_;
    bool stop_;
    sqlite3 *lock_ = nullptr;
};

TEST(LedgerUnclosed, RunFailsAndTheReservationKeepsTheAddress)
{
    ResetProgramState();
    std::string error;
    auto machine = sim::Machine::from_json(sim::Machine::default_bench(), error);
    ASSERT_TRUE(machine) << error;
    const std::string dir = test::temp_dir();
    const std::string db = test::NewLedger(dir + "/ledger.db");
    LockAtWord lock(*machine->eeprom(0), db);
    machine->set_line_observer(&lock);
    sim::attach(machine.get());
    const std::string eep = test::write_file(dir + "/board.eep", test::EepText(test::Words(64, 0x1234), 64));
    test::InProcessRun run = test::RunInProcess({"-a", "0", "-i", eep, "--ledger", db}, kEntry);
    sim::attach(nullptr);
    // The ledger is opened again below while this observer is still in scope, so the lock has to
    // go now.
    lock.Unlock();

    EXPECT_EQ(run.status, 1);
    // No --station was given, so the ledger line names the host.
    EXPECT_EQ(run.err, test::LedgerLine(db, ledger::HostName()) + "macstamp: ledger " + db +
                           ": database is locked; record 1 stays open and keeps 00:30:48:A1:B2:C3 reserved\n");
    auto opened = ledger::OpenLedger(db, ledger::OpenMode::Create);
    ASSERT_TRUE(opened);
    // A held address other than the reserved one makes this a different board, which record 1 must
    // keep out.
    auto other = (*opened)->Reserve(ledger::RunFacts{}, "00:30:48:A1:B2:C3", "02:00:00:00:00:01");
    ASSERT_TRUE(other);
    ASSERT_FALSE(other->Granted());
    EXPECT_EQ(other->blocked_by->id, 1);
    EXPECT_FALSE(other->blocked_by->closing);
}

// A run on the 82546EB's 256-word part stops after word 63 and cannot close
// its record. Words 0 to 63 then sum to 0xBABA, the check the e1000 driver
// makes, while words 64 to 255 are still the old ones: the next run on the
// board closes that record as write_failed at word 64, not as programmed.
TEST(LedgerUnclosed, PartWrittenUpToWord63IsNotProgrammed)
{
    ResetProgramState();
    std::string error;
    auto machine = sim::Machine::from_json(sim::Machine::default_bench(), error);
    ASSERT_TRUE(machine) << error;
    sim::Eeprom93 &part = *machine->eeprom(2);
    ASSERT_EQ(part.words().size(), 256u);
    const test::Words before = part.words();
    const std::string dir = test::temp_dir();
    const std::string db = test::NewLedger(dir + "/ledger.db");
    const std::string eep = test::write_file(dir + "/board.eep", test::EepText(test::Words(256, 0x1234), 256));
    // If the old word 64 equalled the template's, the check below could not tell an untouched word
    // from a written one.
    ASSERT_NE(before[64], 0x1234);
    {
        // The lock and the stop come together once words 0 to 63 are sent. The block ends the
        // observer's life, and with it the lock, before the next run needs the ledger.
        LockAtWord lock(part, db, 64, true);
        machine->set_line_observer(&lock);
        sim::attach(machine.get());
        test::InProcessRun stopped = test::RunInProcess({"-a", "2", "-i", eep, "--ledger", db}, kEntry);
        sim::attach(nullptr);
        machine->set_line_observer(nullptr);
        EXPECT_NE(stopped.err.find("record 1 stays open"), std::string::npos) << stopped.err;
    }
    // The sum wraps at 16 bits. This loop and the next confirm the premise: a valid sum over a
    // part that is three quarters old.
    uint16_t sum = 0;
    for (size_t i = 0; i < 64; ++i) sum = static_cast<uint16_t>(sum + part.words()[i]);
    ASSERT_EQ(sum, 0xBABA);
    for (size_t i = 64; i < 256; ++i) ASSERT_EQ(part.words()[i], before[i]) << "word " << i;

    // The stop left StopSignal at SIGTERM in this same process.
    ResetProgramState();
    sim::attach(machine.get());
    // No entry is given: the open record is closed without an address being scanned.
    test::InProcessRun next = test::RunInProcess({"-a", "2", "-i", eep, "--ledger", db}, "");
    sim::attach(nullptr);
    EXPECT_NE(next.err.find("macstamp: record 1, left open by an earlier run on this board, closed as write_failed\n"),
              std::string::npos)
        << next.err;
    auto opened = ledger::OpenLedger(db, ledger::OpenMode::ReadOnly);
    ASSERT_TRUE(opened);
    auto first = (*opened)->Find(1);
    ASSERT_TRUE(first && first.value() && first.value()->closing);
    EXPECT_EQ(first.value()->closing->outcome, Outcome::WriteFailed);
    EXPECT_EQ(first.value()->closing->word_reached, 64);
}

}  // namespace

namespace {

TEST(LedgerNoGrant, NothingAskedAndTheAttemptOnRecord)
{
    ResetProgramState();
    nlohmann::json doc = sim::Machine::default_bench();
    // The null default lets a function without a device_id be passed over instead of throwing.
    for (auto &f : doc["functions"])
        if (f.value("device_id", nlohmann::json()) == "0x100E") f["eeprom"]["faults"] = {"no_grant"};
    std::string error;
    auto machine = sim::Machine::from_json(doc, error);
    ASSERT_TRUE(machine) << error;
    sim::attach(machine.get());
    const std::string dir = test::temp_dir();
    const std::string db = test::NewLedger(dir + "/ledger.db");
    // The template does not exist either, yet write_failed is expected and not file_error: the run
    // must end before it looks for the file.
    test::InProcessRun run = test::RunInProcess({"-a", "1", "-i", dir + "/none.eep", "--ledger", db}, kEntry);
    sim::attach(nullptr);

    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    auto opened = ledger::OpenLedger(db, ledger::OpenMode::ReadOnly);
    ASSERT_TRUE(opened);
    auto records = (*opened)->List({});
    ASSERT_EQ(records->size(), 1u);
    EXPECT_EQ(records->front().mac, "");
    // The old content could not be read, so none is recorded.
    EXPECT_EQ(records->front().facts.previous_image, "");
    EXPECT_EQ(records->front().closing->outcome, Outcome::WriteFailed);
    EXPECT_EQ(records->front().closing->word_reached, 0);
}

}  // namespace
