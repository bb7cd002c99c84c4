// macstamp-ledger copy as a bench engineer merges station sticks into the
// line's ledger: what it says, its status, and what the ledger holds after.
// The ledgers are filled through the library, as the stations' runs do.
#include <gtest/gtest.h>
#include <unistd.h>

#include "ledger/ledger.h"
#include "support/cli.h"
#include "support/ledger_facts.h"

namespace tool_copy {

using test::RunResult;

const std::string kMac = "00:30:48:A1:B2:C3";
const std::string kOtherMac = "00:30:48:A1:B2:C4";

RunResult Tool(const std::vector<std::string> &args) { return test::run_program(MACSTAMP_LEDGER_PATH, args); }

class LedgerCopyTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string dir = test::temp_dir();
        stick_ = dir + "/stick.db";
        server_ = dir + "/server.db";
    }

    // A new, empty ledger at path in place of whatever was there.
    static std::unique_ptr<ledger::Ledger> Fresh(const std::string &path)
    {
        for (const char *suffix : {"", "-wal", "-shm"}) unlink((path + suffix).c_str());
        auto opened = ledger::OpenLedger("sqlite:" + path, ledger::OpenMode::Create);
        EXPECT_TRUE(opened) << opened.error().message;
        return opened ? std::move(opened.value()) : nullptr;
    }

    // A new board at station and pci given mac; whether the ledger let it.
    static bool Program(const std::string &path, const std::string &mac, const std::string &station,
                        const std::string &pci = "00:03.0")
    {
        auto db = ledger::OpenLedger("sqlite:" + path, ledger::OpenMode::Existing);
        EXPECT_TRUE(db) << db.error().message;
        if (!db) return false;
        auto r = (*db)->Reserve(test::Facts("FFFF FFFF FFFF", station, pci), mac, "FF:FF:FF:FF:FF:FF");
        EXPECT_TRUE(r) << r.error().message;
        if (!r || !r->Granted()) return false;
        EXPECT_TRUE((*db)->Close(r->record_id, test::Closed(ledger::Outcome::Programmed, 64)));
        return true;
    }

    static RunResult Copy(const std::string &from, const std::string &to, bool accept_clashes = false)
    {
        std::vector<std::string> args = {"copy", from, to};
        if (accept_clashes) args.push_back("--accept-clashes");
        return Tool(args);
    }

    std::string Copied(int records, int releases, const std::string &from, const std::string &to, int before = 0)
    {
        return std::to_string(records) + " records and " + std::to_string(releases) +
               " releases copied from sqlite:" + from + " to sqlite:" + to +
               (before ? "; " + std::to_string(before) + " copied before, left out" : "") + "\n";
    }

    std::string stick_;
    std::string server_;
};

TEST_F(LedgerCopyTool, SecondStickAtTheSamePathIsCopiedAndItsAddressKept)
{
    Fresh(server_);
    Fresh(stick_);
    ASSERT_TRUE(Program(stick_, kMac, "bench-1"));
    ASSERT_EQ(Copy(stick_, server_).out, Copied(1, 0, stick_, server_));
    // The next stick, booted on bench-2, keeps its ledger at the same path.
    Fresh(stick_);
    ASSERT_TRUE(Program(stick_, kOtherMac, "bench-2"));
    const RunResult second = Copy(stick_, server_);
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(second.out, Copied(1, 0, stick_, server_));
    EXPECT_FALSE(Program(server_, kOtherMac, "bench-3"));
}

TEST_F(LedgerCopyTool, CopiedReleaseLeavesTheServersOwnBoardHoldingItsAddress)
{
    Fresh(server_);
    Fresh(stick_);
    ASSERT_TRUE(Program(server_, kMac, "bench-2"));
    // bench-1's board with the same address was scrapped and let go.
    ASSERT_TRUE(Program(stick_, kMac, "bench-1"));
    const RunResult released = Tool({"--ledger", stick_, "release", kMac, "--reason", "scrapped"});
    ASSERT_EQ(released.status, 0) << released.err;
    const RunResult copied = Copy(stick_, server_);
    EXPECT_EQ(copied.status, 0) << copied.err;
    EXPECT_EQ(copied.out, Copied(1, 1, stick_, server_));
    EXPECT_FALSE(Program(server_, kMac, "bench-3"));
}

TEST_F(LedgerCopyTool, AddressOnTwoBoardsIsRefusedWholeOrKeptAsAClash)
{
    Fresh(server_);
    Fresh(stick_);
    ASSERT_TRUE(Program(server_, kMac, "bench-2", "00:04.0"));
    ASSERT_TRUE(Program(stick_, kMac, "bench-1"));
    ASSERT_TRUE(Program(stick_, kOtherMac, "bench-1"));
    const std::string clash = "macstamp-ledger:   " + kMac + ": record 1 in sqlite:" + server_ +
                              " (station bench-2, adapter 00:04.0, started 2026-12-16T08:00:00Z) and record 1 in "
                              "sqlite:" +
                              stick_ + " (station bench-1, adapter 00:03.0, started 2026-12-16T08:00:00Z)\n";

    const RunResult refused = Copy(stick_, server_);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err,
              "macstamp-ledger: 1 addresses would be on two boards: " + kMac + "; nothing copied\n" + clash);
    EXPECT_EQ(Tool({"--ledger", server_, "list", "--format", "csv"}).out,
              Tool({"--ledger", server_, "list", "--mac", kMac, "--format", "csv"}).out);

    const RunResult accepted = Copy(stick_, server_, true);
    EXPECT_EQ(accepted.status, 0);
    EXPECT_EQ(accepted.out, Copied(2, 0, stick_, server_));
    EXPECT_EQ(accepted.err, "macstamp-ledger: 1 addresses would be on two boards: " + kMac +
                                "; copied as --accept-clashes asks, list --clashes shows them\n" + clash);
    struct Look {
        std::vector<std::string> args;
        std::string out_has;
        std::string err;
    } shown[] = {
        {{"list", "--clashes", "--format", "csv"}, "1,2026-12-16T08:00:00Z,bench-2,00:04.0,8086:1229," + kMac, ""},
        {{"list", "--clashes", "--format", "csv"}, "2,2026-12-16T08:00:00Z,bench-1,00:03.0,8086:1229," + kMac, ""},
        {{"stats"}, "2026-12-16", "macstamp-ledger: 1 addresses are on two boards; list --clashes shows them\n"},
    };
    for (const Look &look : shown) {
        std::vector<std::string> args = {"--ledger", server_};
        args.insert(args.end(), look.args.begin(), look.args.end());
        const RunResult r = Tool(args);
        EXPECT_EQ(r.status, 0) << look.args[0];
        EXPECT_NE(r.out.find(look.out_has), std::string::npos) << look.args[0] << ": " << r.out;
        EXPECT_EQ(r.err, look.err) << look.args[0];
    }
    EXPECT_EQ(Tool({"--ledger", server_, "list", "--clashes", "--format", "csv"}).out.find(kOtherMac),
              std::string::npos);

    ASSERT_EQ(Tool({"--ledger", server_, "release", kMac, "--reason", "scrapped"}).status, 0);
    EXPECT_EQ(Tool({"--ledger", server_, "list", "--clashes", "--format", "csv"}).out,
              "id,started,station,adapter,device,mac,outcome,word,status\n");
    EXPECT_EQ(Tool({"--ledger", server_, "stats"}).err, "");
}

// Bench sticks imaged from one master that already held a ledger share its
// identity: the second is refused, never taken for the first.
TEST_F(LedgerCopyTool, LedgerFileCopiedInsteadOfMadeIsRefused)
{
    Fresh(server_);
    Fresh(stick_);
    const std::string clone = stick_ + ".clone";
    const RunResult copied = test::run_program("/bin/cp", {stick_, clone});
    ASSERT_EQ(copied.status, 0) << copied.err;
    ASSERT_TRUE(Program(stick_, kMac, "bench-1"));
    ASSERT_TRUE(Program(clone, kOtherMac, "bench-2"));
    ASSERT_EQ(Copy(stick_, server_).status, 0);
    const RunResult refused = Copy(clone, server_);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "macstamp-ledger: copy into " + server_ +
                               ": record 1 of the source is not the record 1 here that has its origin: the two "
                               "ledgers share one identity (a ledger file copied rather than made anew?); nothing "
                               "copied\n");
}

TEST_F(LedgerCopyTool, RoundTripAddsNothing)
{
    Fresh(server_);
    Fresh(stick_);
    ASSERT_TRUE(Program(stick_, kMac, "bench-1"));
    ASSERT_TRUE(Program(server_, kOtherMac, "bench-2"));
    struct Step {
        std::string from, to, out;
    } steps[] = {
        {stick_, server_, Copied(1, 0, stick_, server_)},
        {server_, stick_, Copied(1, 0, server_, stick_, 1)},
        {stick_, server_, Copied(0, 0, stick_, server_, 2)},
        {server_, stick_, Copied(0, 0, server_, stick_, 2)},
    };
    for (const Step &s : steps) {
        const RunResult r = Copy(s.from, s.to);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, s.out);
    }
}

}  // namespace tool_copy
