// Which boards an address may go onto, and which left-open records a later
// run may close: one table of cases, run on every database the ledger knows.
// The including file names its database (GuardLocation) and instantiates the
// table for it.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "ledger/ledger.h"
#include "support/ledger_facts.h"
#include "support/param_names.h"

namespace test {

// A fresh, empty ledger for the running test; empty when there is none (the
// test has been skipped or failed then).
std::string GuardLocation();

namespace guard {

inline const std::string kMac = "00:30:48:A1:B2:C3";
inline const std::string kNextMac = "00:30:48:A1:B2:C4";
inline const std::string kOtherBoard = "02:00:00:00:00:01";

// Where a run happens and what the board there holds when it starts.
struct Board {
    std::string station = "bench-1";
    std::string pci = "00:03.0";
    std::string held = kOtherBoard;
};

enum class Act {
    Reserve,        // the run asks for kMac; yes: granted
    CloseLeftOpen,  // the run closes what it finds left open; yes: the record left open is closed
};

class GuardTest;

struct GuardCase {
    const char *name;
    std::function<void(GuardTest &)> before;  // what the ledger already holds
    Act act;
    Board board;
    bool yes;
};

inline void PrintTo(const GuardCase &c, std::ostream *os) { *os << c.name; }

class GuardTest : public ::testing::TestWithParam<GuardCase> {
public:
    void SetUp() override
    {
        const std::string location = GuardLocation();
        if (location.empty()) return;
        auto opened = ledger::OpenLedger(location, ledger::OpenMode::Create);
        ASSERT_TRUE(opened) << opened.error().message;
        db_ = std::move(opened.value());
    }

    // A run of board that reserves mac and ends as outcome after word words.
    void Program(const std::string &mac, ledger::Outcome outcome = ledger::Outcome::Programmed, uint16_t word = 64,
                 const Board &board = {})
    {
        auto r = db_->Reserve(Facts("FFFF FFFF FFFF", board.station, board.pci), mac, board.held);
        ASSERT_TRUE(r && r->Granted()) << (r ? "refused" : r.error().message);
        ASSERT_TRUE(db_->Close(r->record_id, Closed(outcome, word)));
    }

    // A run at bench-1, 00:03.0 that reserved mac and then lost the database.
    void LeaveOpen(const std::string &mac)
    {
        auto r = db_->Reserve(Facts(), mac, kOtherBoard);
        ASSERT_TRUE(r && r->Granted()) << (r ? "refused" : r.error().message);
        left_open_ = r->record_id;
    }

    void Release(const std::string &mac)
    {
        ASSERT_TRUE(db_->ReleaseAddress(mac, "bench-1", "board scrapped", "2026-12-16T09:00:00Z"));
    }

    std::unique_ptr<ledger::Ledger> db_;
    int64_t left_open_ = 0;
};

inline void RunGuardCase(GuardTest &t, const GuardCase &c)
{
    if (!t.db_) return;
    c.before(t);
    if (::testing::Test::HasFatalFailure()) return;
    const ledger::RunFacts facts = Facts("FFFF FFFF FFFF", c.board.station, c.board.pci);
    if (c.act == Act::Reserve) {
        auto r = t.db_->Reserve(facts, kMac, c.board.held);
        ASSERT_TRUE(r) << r.error().message;
        EXPECT_EQ(r->Granted(), c.yes);
        return;
    }
    auto closed = t.db_->CloseLeftOpen(facts, c.board.held, Closed(ledger::Outcome::Programmed, 64, 1));
    ASSERT_TRUE(closed) << closed.error().message;
    EXPECT_EQ(!closed->empty(), c.yes);
    auto record = t.db_->Find(t.left_open_);
    ASSERT_TRUE(record && record.value());
    EXPECT_EQ(record.value()->closing.has_value(), c.yes);
}

TEST_P(GuardTest, ReservesOrClosesOnlyWhatItMay) { RunGuardCase(*this, GetParam()); }

const Board kSameBoardHoldingIt{.held = kMac};

inline const GuardCase kGuardCases[] = {
    {"EmptyLedger", [](GuardTest &) {}, Act::Reserve, {}, true},
    {"LandedOnAnotherBoard", [](GuardTest &t) { t.Program(kMac); }, Act::Reserve, {}, false},
    {"SameBoardAgain", [](GuardTest &t) { t.Program(kMac); }, Act::Reserve, kSameBoardHoldingIt, true},
    {"AnotherStationHoldingIt", [](GuardTest &t) { t.Program(kMac); }, Act::Reserve,
     {.station = "bench-2", .pci = "00:04.0", .held = kMac}, true},
    {"Released",
     [](GuardTest &t) {
         t.Program(kMac);
         t.Release(kMac);
     },
     Act::Reserve, {}, true},
    {"LandedAgainAfterRelease",
     [](GuardTest &t) {
         t.Program(kMac);
         t.Release(kMac);
         t.Program(kMac, ledger::Outcome::Programmed, 64, {.held = "02:00:00:00:00:02"});
     },
     Act::Reserve, {}, false},
    {"WriteFailedBeforeWord3", [](GuardTest &t) { t.Program(kMac, ledger::Outcome::WriteFailed, 2); }, Act::Reserve,
     {}, true},
    {"WriteFailedAtWord3", [](GuardTest &t) { t.Program(kMac, ledger::Outcome::WriteFailed, 3); }, Act::Reserve, {},
     false},
    {"InterruptedAfterWord5", [](GuardTest &t) { t.Program(kMac, ledger::Outcome::Interrupted, 5); }, Act::Reserve,
     {}, false},
    {"VerifyFailed", [](GuardTest &t) { t.Program(kMac, ledger::Outcome::VerifyFailed, 64); }, Act::Reserve, {},
     false},
    {"FileError", [](GuardTest &t) { t.Program(kMac, ledger::Outcome::FileError, 0); }, Act::Reserve, {}, true},
    {"OpenReservation", [](GuardTest &t) { t.LeaveOpen(kMac); }, Act::Reserve, {}, false},
    {"OtherAddressLanded", [](GuardTest &t) { t.Program(kNextMac); }, Act::Reserve, {}, true},
    // A later run on the board that holds the address now closes what an
    // earlier run there left open; nothing else does.
    {"LeftOpenSameBoardAndSlot", [](GuardTest &t) { t.LeaveOpen(kMac); }, Act::CloseLeftOpen, kSameBoardHoldingIt,
     true},
    {"LeftOpenAnotherStation", [](GuardTest &t) { t.LeaveOpen(kMac); }, Act::CloseLeftOpen,
     {.station = "bench-2", .held = kMac}, false},
    {"LeftOpenAnotherSlot", [](GuardTest &t) { t.LeaveOpen(kMac); }, Act::CloseLeftOpen,
     {.pci = "00:04.0", .held = kMac}, false},
    {"LeftOpenAnotherAddress", [](GuardTest &t) { t.LeaveOpen(kMac); }, Act::CloseLeftOpen, {.held = kNextMac},
     false},
};

}  // namespace guard
}  // namespace test
