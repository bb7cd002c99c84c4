// Which boards an address may go onto, and which left-open records a later
// run may close: one table of cases, run on every database the ledger knows,
// each case on an empty ledger.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ledger/ledger.h"
#include "support/ledger_facts.h"
#include "support/param_names.h"

namespace test::guard {

inline const std::string kMac = "00:30:48:A1:B2:C3";
inline const std::string kNextMac = "00:30:48:A1:B2:C4";
inline const std::string kOtherBoard = "02:00:00:00:00:01";

// The second port of a dual-port board (82546EB) presents the stored
// address with bit 0 of its last byte flipped: the e1000 driver does so for
// PCI function 1.
inline std::string PortB(const std::string &mac)
{
    std::string b = mac;
    const int last = std::stoi(b.substr(15), nullptr, 16) ^ 0x01;
    const char hex[] = "0123456789ABCDEF";
    b[15] = hex[last >> 4];
    b[16] = hex[last & 0x0F];
    return b;
}

inline const std::string kPortB = PortB(kMac);  // 00:30:48:A1:B2:C2

// Where a run happens, what the board there holds when it starts, and
// whether it is a dual-port board.
struct Board {
    std::string station = "bench-1";
    std::string pci = "00:03.0";
    std::string held = kOtherBoard;
    bool dual_port = false;

    // Every address a board of this kind presents for mac, port A first.
    ledger::Addresses Presents(const std::string &mac) const
    {
        return dual_port ? ledger::Addresses{mac, PortB(mac)} : ledger::Addresses{mac};
    }
};

enum class Act {
    Reserve,        // the run asks for kMac; yes: granted
    CloseLeftOpen,  // the run closes what it finds left open; yes: the record left open is closed
};

// A ledger under test and the runs that fill it before a case.
class GuardLedger {
public:
    explicit GuardLedger(ledger::Ledger &db) : db_(db) {}

    // A run of board that reserves mac and ends as outcome after word words.
    void Program(const std::string &mac, ledger::Outcome outcome = ledger::Outcome::Programmed, uint16_t word = 64,
                 const Board &board = {})
    {
        auto r = db_.Reserve(Facts("FFFF FFFF FFFF", board.station, board.pci), board.Presents(mac),
                             board.Presents(board.held));
        ASSERT_TRUE(r && r->Granted()) << (r ? "refused" : r.error().message);
        ASSERT_TRUE(db_.Close(r->record_id, Closed(outcome, word)));
    }

    // A run at bench-1, 00:03.0 that reserved mac and then lost the database.
    void LeaveOpen(const std::string &mac, const Board &board = {})
    {
        auto r = db_.Reserve(Facts(), board.Presents(mac), board.Presents(board.held));
        ASSERT_TRUE(r && r->Granted()) << (r ? "refused" : r.error().message);
        left_open_ = r->record_id;
    }

    void Release(const std::string &mac)
    {
        ASSERT_TRUE(db_.ReleaseAddress(mac, "bench-1", "board scrapped", "2026-12-16T09:00:00Z"));
    }

    ledger::Ledger &db() { return db_; }
    int64_t left_open() const { return left_open_; }

private:
    ledger::Ledger &db_;
    int64_t left_open_ = 0;
};

struct GuardCase {
    const char *name;
    std::function<void(GuardLedger &)> before;  // what the ledger already holds
    Act act;
    Board board;
    bool yes;
    size_t blocked_port = 0;  // for a refusal: the port whose address is taken
};

inline void PrintTo(const GuardCase &c, std::ostream *os) { *os << c.name; }

// One case on an empty ledger.
inline void RunGuardCase(ledger::Ledger &db, const GuardCase &c)
{
    GuardLedger t(db);
    c.before(t);
    if (::testing::Test::HasFatalFailure()) return;
    const ledger::RunFacts facts = Facts("FFFF FFFF FFFF", c.board.station, c.board.pci);
    if (c.act == Act::Reserve) {
        auto r = db.Reserve(facts, c.board.Presents(kMac), c.board.Presents(c.board.held));
        ASSERT_TRUE(r) << r.error().message;
        EXPECT_EQ(r->Granted(), c.yes);
        if (!r->Granted()) {
            EXPECT_EQ(r->blocked_port, c.blocked_port);
        }
        return;
    }
    auto closed = db.CloseLeftOpen(facts, c.board.held, Closed(ledger::Outcome::Programmed, 64, 1));
    ASSERT_TRUE(closed) << closed.error().message;
    EXPECT_EQ(!closed->empty(), c.yes);
    auto record = db.Find(t.left_open());
    ASSERT_TRUE(record && record.value());
    EXPECT_EQ(record.value()->closing.has_value(), c.yes);
}

inline const Board kSameBoardHoldingIt{.held = kMac};
inline const Board kDualPort{.dual_port = true};
inline const Board kAnotherSlot{.pci = "00:04.0"};

// Made on first use, when every constant it draws on has its value, whatever
// order a compiler gives the start of a program's constants.
inline const std::vector<GuardCase> &GuardCases()
{
    static const std::vector<GuardCase> kGuardCases = {
        {"EmptyLedger", [](GuardLedger &) {}, Act::Reserve, {}, true},
        {"LandedOnAnotherBoard", [](GuardLedger &t) { t.Program(kMac); }, Act::Reserve, {}, false},
        {"SameBoardAgain", [](GuardLedger &t) { t.Program(kMac); }, Act::Reserve, kSameBoardHoldingIt, true},
        {"AnotherStationHoldingIt",
         [](GuardLedger &t) { t.Program(kMac); },
         Act::Reserve,
         {.station = "bench-2", .pci = "00:04.0", .held = kMac},
         true},
        {"Released",
         [](GuardLedger &t) {
             t.Program(kMac);
             t.Release(kMac);
         },
         Act::Reserve,
         {},
         true},
        {"LandedAgainAfterRelease",
         [](GuardLedger &t) {
             t.Program(kMac);
             t.Release(kMac);
             t.Program(kMac, ledger::Outcome::Programmed, 64, {.held = "02:00:00:00:00:02"});
         },
         Act::Reserve,
         {},
         false},
        {"WriteFailedBeforeWord3",
         [](GuardLedger &t) { t.Program(kMac, ledger::Outcome::WriteFailed, 2); },
         Act::Reserve,
         {},
         true},
        // A failed run that got the address into words 0 to 2 may have put it
        // on its board: no other board gets it...
        {"WriteFailedAtWord3", [](GuardLedger &t) { t.Program(kMac, ledger::Outcome::WriteFailed, 3); }, Act::Reserve,
         kAnotherSlot, false},
        {"InterruptedAfterWord5", [](GuardLedger &t) { t.Program(kMac, ledger::Outcome::Interrupted, 5); },
         Act::Reserve, kAnotherSlot, false},
        {"VerifyFailed", [](GuardLedger &t) { t.Program(kMac, ledger::Outcome::VerifyFailed, 64); }, Act::Reserve,
         kAnotherSlot, false},
        {"VerifyFailedAtAnotherStation",
         [](GuardLedger &t) { t.Program(kMac, ledger::Outcome::VerifyFailed, 64); },
         Act::Reserve,
         {.station = "bench-2"},
         false},
        // ...but the board it failed on, still in its slot, gets it again on
        // the retry, however the part reads back now.
        {"RetryAfterVerifyFailed",
         [](GuardLedger &t) { t.Program(kMac, ledger::Outcome::VerifyFailed, 64); },
         Act::Reserve,
         {},
         true},
        {"RetryAfterInterruptedAfterWord5",
         [](GuardLedger &t) { t.Program(kMac, ledger::Outcome::Interrupted, 5); },
         Act::Reserve,
         {},
         true},
        {"DualPortRetryAfterVerifyFailed",
         [](GuardLedger &t) { t.Program(kMac, ledger::Outcome::VerifyFailed, 64, kDualPort); }, Act::Reserve, kDualPort,
         true},
        {"RetryAfterAnotherBoardWasProgrammedInTheSlot",
         [](GuardLedger &t) {
             t.Program(kMac, ledger::Outcome::VerifyFailed, 64);
             t.Program(kNextMac);
         },
         Act::Reserve,
         {},
         false},
        {"RetryAfterTheAddressWasReleasedAndLandedElsewhere",
         [](GuardLedger &t) {
             t.Program(kMac, ledger::Outcome::VerifyFailed, 64);
             t.Release(kMac);
             t.Program(kMac, ledger::Outcome::Programmed, 64, kAnotherSlot);
         },
         Act::Reserve,
         {},
         false},
        {"FileError", [](GuardLedger &t) { t.Program(kMac, ledger::Outcome::FileError, 0); }, Act::Reserve, {}, true},
        {"OpenReservation", [](GuardLedger &t) { t.LeaveOpen(kMac); }, Act::Reserve, {}, false},
        {"OtherAddressLanded", [](GuardLedger &t) { t.Program(kNextMac); }, Act::Reserve, {}, true},
        // A later run on the board that holds the address now closes what an
        // earlier run there left open; nothing else does.
        {"LeftOpenSameBoardAndSlot", [](GuardLedger &t) { t.LeaveOpen(kMac); }, Act::CloseLeftOpen, kSameBoardHoldingIt,
         true},
        {"LeftOpenAnotherStation",
         [](GuardLedger &t) { t.LeaveOpen(kMac); },
         Act::CloseLeftOpen,
         {.station = "bench-2", .held = kMac},
         false},
        {"LeftOpenAnotherSlot",
         [](GuardLedger &t) { t.LeaveOpen(kMac); },
         Act::CloseLeftOpen,
         {.pci = "00:04.0", .held = kMac},
         false},
        {"LeftOpenAnotherAddress",
         [](GuardLedger &t) { t.LeaveOpen(kMac); },
         Act::CloseLeftOpen,
         {.held = kNextMac},
         false},
        // A dual-port board presents kMac and kPortB; every address it presents
        // is kept off other boards, and each is checked.
        {"DualPortEmptyLedger", [](GuardLedger &) {}, Act::Reserve, kDualPort, true},
        {"DualPortWhosePortBLanded", [](GuardLedger &t) { t.Program(kPortB); }, Act::Reserve, kDualPort, false, 1},
        {"DualPortWhosePortBIsReserved", [](GuardLedger &t) { t.LeaveOpen(kPortB); }, Act::Reserve, kDualPort, false,
         1},
        {"DualPortWhosePortALanded", [](GuardLedger &t) { t.Program(kMac); }, Act::Reserve, kDualPort, false, 0},
        {"PortBOfAnotherDualPortBoard",
         [](GuardLedger &t) { t.Program(kPortB, ledger::Outcome::Programmed, 64, kDualPort); },
         Act::Reserve,
         {},
         false},
        {"PortBOfAnOpenDualPortReservation",
         [](GuardLedger &t) { t.LeaveOpen(kPortB, kDualPort); },
         Act::Reserve,
         {},
         false},
        {"PortBReleased",
         [](GuardLedger &t) {
             t.Program(kPortB, ledger::Outcome::Programmed, 64, kDualPort);
             t.Release(kMac);
         },
         Act::Reserve,
         {},
         true},
        {"DualPortSameBoardAgain",
         [](GuardLedger &t) { t.Program(kMac, ledger::Outcome::Programmed, 64, kDualPort); },
         Act::Reserve,
         {.held = kMac, .dual_port = true},
         true},
    };
    return kGuardCases;
}

}  // namespace test::guard
