// macstamp-sim with --ledger: the guard between boards, the ledger that
// cannot be used, two stations racing for one address, and runs without it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "ledger/host_name.h"
#include "ledger/ledger.h"
#include "run/run.h"
#include "sim/machine.h"
#include "support/cli.h"
#include "support/expected.h"
#include "support/in_process.h"
#include "support/ledger_facts.h"
#include "support/machine_doc.h"

namespace {

using test::RunResult;

const std::string kPrompt = "\nPlease scan MAC for LAN 1: ";
const std::string kTemplate = std::string(MACSTAMP_SOURCE_DIR) + "/examples/82559-64.eep";

// The words of adapter 0's part in the machine file bench.
test::Words PartWords(const std::string &bench) { return test::SavedWords(bench, 0); }

class LedgerRun : public ::testing::Test {
protected:
    // Programs adapter 0 of the board kept in bench (created on first use).
    RunResult Program(const std::string &bench, const std::string &input, const std::string &station = "bench-1")
    {
        return test::run_sim(
            {"--machine", dir_ + "/" + bench, "--ledger", ledger_, "--station", station, "-a", "0", "-i", kTemplate},
            input);
    }

    std::vector<ledger::Record> Records()
    {
        auto db = ledger::OpenLedger(ledger_, ledger::OpenMode::ReadOnly);
        EXPECT_TRUE(db) << db.error().message;
        return db ? *(*db)->List({}) : std::vector<ledger::Record>{};
    }

    std::string dir_ = test::temp_dir();
    std::string ledger_ = test::NewLedger(dir_ + "/ledger/bench.db");
};

TEST_F(LedgerRun, SecondBoardIsRefusedAndAskedAgain)
{
    ASSERT_EQ(Program("a.json", test::kMac + "\n").status, 0);
    RunResult b = Program("b.json", test::kMac + "\n003048A1B2C4\n", "bench-2");
    EXPECT_EQ(b.status, 0) << b.err;
    EXPECT_EQ(b.out, test::kBanner + kPrompt + kPrompt + "\n");
    const std::vector<ledger::Record> records = Records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(b.err, test::LedgerLine(ledger_, "bench-2") +
                         "macstamp: 00:30:48:A1:B2:C3 was programmed at bench-1 on " + records[0].closing->ended_at +
                         " (adapter 00:03.0, record 1); scan this board's own label\n");
    EXPECT_EQ(records[1].closing->outcome, ledger::Outcome::Refused);
    EXPECT_EQ(records[2].mac, "00:30:48:A1:B2:C4");
    const test::Words part = PartWords(dir_ + "/b.json");
    EXPECT_EQ(test::Words(part.begin(), part.begin() + 3), (test::Words{0x3000, 0xA148, 0xC4B2}));
}

// With address blocks, an address outside them is asked for again like a
// misread, and the attempt stays on record.
TEST_F(LedgerRun, AddressOutsideTheBlocksIsAskedAgain)
{
    {
        auto db = ledger::OpenLedger(ledger_, ledger::OpenMode::Existing);
        ASSERT_TRUE(db) << db.error().message;
        ASSERT_TRUE((*db)->AddBlock("line A", *ledger::ParseBlock("00:30:48:A1:B2:C0/44"), "2026-12-16T08:00:00Z"));
    }
    RunResult r = Program("a.json", "001122334455\n" + test::kMac + "\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, test::kBanner + kPrompt + kPrompt + "\n");
    EXPECT_EQ(r.err, test::LedgerLine(ledger_, "bench-1") +
                         "macstamp: 00:11:22:33:44:55 is outside this ledger's address blocks\n");
    const std::vector<ledger::Record> records = Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].closing->outcome, ledger::Outcome::Refused);
    EXPECT_EQ(records[1].mac, "00:30:48:A1:B2:C3");
    EXPECT_EQ(records[1].closing->outcome, ledger::Outcome::Programmed);
}

// An 82546EB's port B answers to the stored address with bit 0 of its last
// octet flipped (the gigabit driver does this for function 1), so a board
// programmed with ...:C2 also presents ...:C3, and the other way round.
TEST_F(LedgerRun, DualPortBoardKeepsItsSecondAddressOffOtherBoards)
{
    const std::string k82546 = std::string(MACSTAMP_SOURCE_DIR) + "/examples/82546eb-256.eep";
    struct Case {
        std::string name, first_adapter, first_file, first_mac, second_adapter, second_file, second_mac, refusal;
    } cases[] = {
        {"port B of the first board", "2", k82546, "003048A1B2C2", "0", kTemplate, "003048A1B2C3",
         "macstamp: 00:30:48:A1:B2:C3 was programmed at bench-1 on %s (adapter 01:00.0, record 1); scan this "
         "board's own label\n"},
        {"port B of the second board", "0", kTemplate, "003048A1B2C3", "2", k82546, "003048A1B2C2",
         "macstamp: 00:30:48:A1:B2:C2: port B's address 00:30:48:A1:B2:C3 is on another board: programmed at "
         "bench-1 on %s (adapter 00:03.0, record 1); scan this board's own label\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ledger_ = test::NewLedger(dir_ + "/" + c.first_adapter + ".db");
        const std::string a = dir_ + "/a" + c.first_adapter + ".json", b = dir_ + "/b" + c.first_adapter + ".json";
        RunResult first = test::run_sim(
            {"--machine", a, "--ledger", ledger_, "--station", "bench-1", "-a", c.first_adapter, "-i", c.first_file},
            c.first_mac + "\n");
        ASSERT_EQ(first.status, 0) << first.err;
        RunResult second = test::run_sim(
            {"--machine", b, "--ledger", ledger_, "--station", "bench-2", "-a", c.second_adapter, "-i", c.second_file},
            c.second_mac + "\n");
        EXPECT_EQ(second.status, 1);
        const std::vector<ledger::Record> records = Records();
        ASSERT_EQ(records.size(), 3u);
        char expected[512];
        std::snprintf(expected, sizeof expected, c.refusal.c_str(), records[0].closing->ended_at.c_str());
        EXPECT_EQ(second.err, test::LedgerLine(ledger_, "bench-2") + expected +
                                  "macstamp: no MAC address entered; nothing written\n");
        EXPECT_EQ(records[1].closing->outcome, ledger::Outcome::Refused);
    }
}

TEST_F(LedgerRun, SameBoardMayBeProgrammedAgain)
{
    ASSERT_EQ(Program("a.json", test::kMac + "\n").status, 0);
    RunResult again = Program("a.json", test::kMac + "\n");
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.err, test::LedgerLine(ledger_, "bench-1"));
    ASSERT_EQ(Records().size(), 2u);
    EXPECT_EQ(Records()[1].closing->outcome, ledger::Outcome::Programmed);
}

TEST_F(LedgerRun, ReleasedAddressGoesOntoAnotherBoard)
{
    ASSERT_EQ(Program("a.json", test::kMac + "\n").status, 0);
    RunResult released = test::run_program(MACSTAMP_LEDGER_PATH,
                                           {"--ledger", ledger_, "release", test::kMac, "--reason", "board scrapped"});
    ASSERT_EQ(released.status, 0) << released.err;
    RunResult b = Program("b.json", test::kMac + "\n");
    EXPECT_EQ(b.status, 0);
    EXPECT_EQ(b.err, test::LedgerLine(ledger_, "bench-1"));
}

TEST_F(LedgerRun, BackupIsWhatThePartHeld)
{
    ASSERT_EQ(Program("a.json", "").status, 1);  // creates the bench, writes nothing
    const test::Words before = PartWords(dir_ + "/a.json");
    ASSERT_EQ(before.size(), 64u);
    ASSERT_EQ(Program("a.json", test::kMac + "\n").status, 0);
    RunResult backup = test::run_program(MACSTAMP_LEDGER_PATH, {"--ledger", ledger_, "backup", "2"});
    EXPECT_EQ(backup.status, 0);
    EXPECT_EQ(backup.out, test::EepText(before, 64));
    EXPECT_NE(PartWords(dir_ + "/a.json"), before);
}

TEST_F(LedgerRun, SameConsoleAndPartAsWithoutLedger)
{
    const std::vector<std::string> job = {"-a", "0", "-i", kTemplate, "-d"};
    std::vector<std::string> with = {"--machine", dir_ + "/with.json", "--ledger", ledger_};
    std::vector<std::string> without = {"--machine", dir_ + "/without.json"};
    with.insert(with.end(), job.begin(), job.end());
    without.insert(without.end(), job.begin(), job.end());
    RunResult a = test::run_sim(with, test::kMac + "\n");
    RunResult b = test::run_sim(without, test::kMac + "\n");
    EXPECT_EQ(a.status, 0);
    // Standard output is the same byte for byte; stderr names the ledger and
    // the station (the host's name when none is given) once.
    EXPECT_EQ(a.out, b.out);
    EXPECT_EQ(a.err, test::LedgerLine(ledger_, ledger::HostName()) + b.err);
    EXPECT_EQ(PartWords(dir_ + "/with.json"), PartWords(dir_ + "/without.json"));
}

TEST_F(LedgerRun, UnusableLedgerStopsTheRunBeforeTheBanner)
{
    test::write_file(dir_ + "/plain", "");
    std::vector<std::pair<std::string, std::string>> places = {
        {dir_ + "/plain/ledger.db", dir_ + "/plain/ledger.db: Not a directory"},
        {test::write_file(dir_ + "/empty.db", ""), dir_ + "/empty.db is not a macstamp ledger"},
        // A server socket directory where no server runs.
        {"postgresql://bench@/ledger?host=" + dir_,
#ifdef MACSTAMP_WITH_POSTGRESQL
         "connection to server on socket \"" + dir_ +
             "/.s.PGSQL.5432\" failed: No such file or directory; "
             "Is the server running locally and accepting connections on that socket?"},
#else
         "PostgreSQL is not supported in this build"},
#endif
    };
    if (geteuid() != 0) {
        const std::string locked = test::NewLedger(dir_ + "/locked.db");
        chmod(locked.c_str(), 0440);
        places.push_back({locked, "attempt to write a readonly database"});
    }
    for (const auto &[location, reason] : places) {
        RunResult r = test::run_sim({"--machine", dir_ + "/a.json", "--ledger", location, "-a", "0", "-i", kTemplate},
                                    test::kMac + "\n");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "macstamp: ledger " + location + ": " + reason + "; nothing written\n");
    }
    // The bench was only created; its part never written.
    EXPECT_EQ(test::EepText(PartWords(dir_ + "/a.json"), 64), test::read_file(kTemplate));
}

// A mistyped path would start a ledger of its own, empty, that no other
// station sees: the guard would pass every address.
TEST_F(LedgerRun, MissingLedgerIsRefusedAndNotMade)
{
    const std::string typo = dir_ + "/macstamp/leger.db";
    RunResult r =
        test::run_sim({"--machine", dir_ + "/a.json", "--ledger", typo, "-a", "0", "-i", kTemplate}, test::kMac + "\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "macstamp: ledger " + typo + " does not exist; create it with macstamp-ledger init " + typo +
                         "; nothing written\n");
    EXPECT_NE(access((dir_ + "/macstamp").c_str(), F_OK), 0);
    EXPECT_EQ(test::EepText(PartWords(dir_ + "/a.json"), 64), test::read_file(kTemplate));
}

// Locations that only look like a file or a server are refused with the
// run's other option errors, before the machine is touched.
TEST_F(LedgerRun, LocationThatIsNoLedgerIsARefusedOption)
{
    const std::pair<std::string, std::string> cases[] = {
        {"postgresql:/db1/ledger", "postgresql:/db1/ledger"},
        {"postgressql://db1/ledger", "postgressql://db1/ledger"},
        {"host=db1 password=secret dbname=ledger", "host=db1 password=*** dbname=ledger"},
        {":memory:", ":memory:"},
        {"sqlite::memory:", "sqlite::memory:"},
        {"file:x.db?mode=memory", "file:x.db?mode=memory"},
    };
    for (const auto &[location, shown] : cases) {
        RunResult r = test::run_sim({"--machine", dir_ + "/a.json", "--ledger", location, "-a", "0", "-i", kTemplate},
                                    test::kMac + "\n");
        EXPECT_EQ(r.status, 255) << location;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "macstamp: value of --ledger, " + shown +
                             ", is not a ledger location: expected a file path, sqlite:PATH, or a postgresql:// or "
                             "postgres:// URI (write ./NAME for a file whose name holds ':' or '=')\n");
    }
}

TEST_F(LedgerRun, OptionValuesRefusedLikeTheOthers)
{
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"-a", "0", "--ledger"}, "macstamp: --ledger needs a value\n"},
        {{"--ledger", "", "-a", "0"}, "macstamp: --ledger needs a value\n"},
        {{"--station", "", "-a", "0"}, "macstamp: --station needs a value\n"},
        {{"--ledger", std::string(256, 'x'), "-a", "0"}, "macstamp: value of --ledger is longer than 255 characters\n"},
        {{"--station", std::string(65, 's'), "-a", "0"}, "macstamp: value of --station is longer than 64 characters\n"},
        {{"--station", "b1\x1b[2J", "-a", "0"}, "macstamp: value of --station must not hold control characters\n"},
        {{"--station", "b1\nb2", "-a", "0"}, "macstamp: value of --station must not hold control characters\n"},
        {{"--station", "b1\xc2\x9b", "-a", "0"}, "macstamp: value of --station must not hold control characters\n"},
    };
    for (const Case &c : cases) {
        RunResult r = test::run_sim(c.args);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
    }
}

// A station name stored by another program (or an older one), and a template
// name from the command line, reach the operator's terminal escaped: \xNN for
// a control character, \n for a line end.
TEST_F(LedgerRun, ForeignTextReachesTheTerminalEscaped)
{
    const std::pair<std::string, std::string> texts[] = {
        {"\x1b[2Jb1", "\\x1B[2Jb1"},
        {"\x1b]0;owned\x07", "\\x1B]0;owned\\x07"},
        {"b1\nmacstamp: forged", "b1\\nmacstamp: forged"},
    };
    mkdir((dir_ + "/ledger").c_str(), 0700);
    int n = 0;
    for (const auto &[raw, shown] : texts) {
        ledger_ = dir_ + "/ledger/" + std::to_string(n++) + ".db";
        {
            auto db = ledger::OpenLedger(ledger_, ledger::OpenMode::Create);
            ASSERT_TRUE(db) << db.error().message;
            ledger::RunFacts f = test::Facts("FFFF FFFF FFFF", raw);
            auto r = (*db)->Reserve(f, "00:30:48:A1:B2:C3", "02:00:00:00:00:01");
            ASSERT_TRUE(r && r->Granted());
            ASSERT_TRUE((*db)->Close(r->record_id, test::Closed(ledger::Outcome::Programmed, 3)));
        }
        RunResult refused = Program("b.json", test::kMac + "\n");
        EXPECT_EQ(refused.err, test::LedgerLine(ledger_, "bench-1") + "macstamp: 00:30:48:A1:B2:C3 was programmed at " +
                                   shown +
                                   " on 2026-12-16T08:00:01Z (adapter 00:03.0, record 1); scan this board's own label\n"
                                   "macstamp: no MAC address entered; nothing written\n");

        const std::string eep = dir_ + "/" + raw + ".eep";
        RunResult missing = test::run_sim({"--machine", dir_ + "/c.json", "-a", "0", "-i", eep}, test::kMac + "\n");
        EXPECT_EQ(missing.status, 1);
        EXPECT_NE(missing.out.find("\nEEP file " + dir_ + "/" + shown + ".eep reading error...\n"), std::string::npos)
            << missing.out;
    }
}

TEST_F(LedgerRun, TwoStationsRacingForOneAddressProgramOneBoard)
{
    for (int round = 0; round < 3; ++round) {
        ledger_ = test::NewLedger(dir_ + "/race" + std::to_string(round) + ".db");
        const std::string a = "a" + std::to_string(round) + ".json", b = "b" + std::to_string(round) + ".json";
        auto first = std::async(std::launch::async, [&] { return Program(a, test::kMac + "\n", "bench-1"); });
        auto second = std::async(std::launch::async, [&] { return Program(b, test::kMac + "\n", "bench-2"); });
        const RunResult ra = first.get(), rb = second.get();
        EXPECT_EQ((ra.status == 0) + (rb.status == 0), 1) << ra.err << rb.err;
        EXPECT_EQ((ra.status == 1) + (rb.status == 1), 1);
        const std::vector<ledger::Record> records = Records();
        int programmed = 0, refused = 0;
        for (const auto &r : records) {
            programmed += r.closing && r.closing->outcome == ledger::Outcome::Programmed;
            refused += r.closing && r.closing->outcome == ledger::Outcome::Refused;
        }
        EXPECT_EQ(programmed, 1);
        EXPECT_EQ(refused, 1);
    }
}

// The record keeps the status the process ends with, also when that status
// comes from a failure after the part was written: output that could not be
// written.
TEST_F(LedgerRun, RecordKeepsTheStatusTheProcessReturns)
{
    const std::vector<std::string> args = {"--machine", dir_ + "/a.json", "--ledger", ledger_,     "-a",     "0",
                                           "-i",        kTemplate,        "-d",       "--station", "bench-1"};
    std::vector<std::string> shell = {"-c", "exec \"$0\" \"$@\" > /dev/full", MACSTAMP_SIM_PATH};
    shell.insert(shell.end(), args.begin(), args.end());
    const RunResult r = test::run_program("/bin/sh", shell, test::kMac + "\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              test::LedgerLine(ledger_, "bench-1") + "macstamp: cannot write the output: No space left on device\n");
    const std::vector<ledger::Record> records = Records();
    ASSERT_EQ(records.size(), 1u);
    ASSERT_TRUE(records[0].closing);
    EXPECT_EQ(records[0].closing->outcome, ledger::Outcome::Programmed);
    EXPECT_EQ(records[0].closing->exit_status, 1);
}

// True once pid has slept for a while without a break, as a run waiting for
// another writer's lock does, and not only for a moment.
bool SleepingAWhile(pid_t pid)
{
    for (int seen = 0, tries = 0; tries < 1000; ++tries) {
        const std::string stat = test::read_file("/proc/" + std::to_string(pid) + "/stat");
        const size_t name_end = stat.rfind(") ");
        seen = name_end != std::string::npos && stat.compare(name_end + 2, 1, "S") == 0 ? seen + 1 : 0;
        if (seen == 5) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Another writer holds the ledger: the run waits for it, and a stop signal
// during that wait ends the run as any stop before the write does.
TEST_F(LedgerRun, StopDuringTheLockWaitIsAnInterruption)
{
    ASSERT_EQ(Program("a.json", test::kMac + "\n").status, 0);
    sqlite3 *holder = nullptr;
    ASSERT_EQ(sqlite3_open(ledger_.c_str(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    std::promise<pid_t> started;
    const auto began = std::chrono::steady_clock::now();
    auto run = std::async(std::launch::async, [&] {
        return test::run_program(
            MACSTAMP_SIM_PATH,
            {"--machine", dir_ + "/b.json", "--ledger", ledger_, "--station", "bench-2", "-a", "0", "-i", kTemplate},
            "003048A1B2C4\n", 60, [&](pid_t pid) { started.set_value(pid); });
    });
    const pid_t pid = started.get_future().get();
    const bool waiting = SleepingAWhile(pid);
    kill(pid, SIGINT);
    const RunResult r = run.get();
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    ASSERT_TRUE(waiting) << "the run never waited for the lock";
    EXPECT_EQ(r.status, 130);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "macstamp: ledger " + ledger_ + ": interrupted while waiting for the database; nothing written\n");
    // Well within the five seconds the lock is waited for.
    EXPECT_LT(took, 4.0);
    EXPECT_EQ(Records().size(), 1u);
    EXPECT_EQ(test::EepText(PartWords(dir_ + "/b.json"), 64), test::read_file(kTemplate));
}

// A whole run on the built-in bench without --ledger; 0 when it programmed
// and SQLite never allocated a byte in this process.
int RunWithoutLedger()
{
    std::string error;
    auto machine = sim::Machine::from_json(sim::Machine::default_bench(), error);
    sim::attach(machine.get());
    test::InProcessRun run = test::RunInProcess({"-a", "0", "-i", kTemplate}, test::kMac + "\n");
    sqlite3_int64 used = 0, highest = 0;
    sqlite3_status64(SQLITE_STATUS_MEMORY_USED, &used, &highest, 0);
    if (run.status != 0) return 2;
    return highest == 0 ? 0 : 1;
}

// In a process of its own, started afresh, so no other test has used SQLite.
TEST(LedgerNotAsked, RunTouchesNoDatabase)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(RunWithoutLedger()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
