// A station opening the ledger while another holds its write lock (bringing
// its schema up to date, say) waits for it, within the limit of any other
// lock, and says so when the limit is reached. And two stations making the
// same new ledger at once both get it whole.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <thread>

#include "ledger/ledger.h"
#include "support/cli.h"
#include "support/ledger_facts.h"

namespace {

using Clock = std::chrono::steady_clock;

// Another station's connection holding the write lock on the ledger file.
class OtherStation {
public:
    explicit OtherStation(const std::string &path)
    {
        sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr);
        locked_ = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~OtherStation()
    {
        Release();
        sqlite3_close_v2(db_);
    }
    bool locked() const { return locked_; }
    void Release()
    {
        if (locked_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        locked_ = false;
    }

private:
    sqlite3 *db_ = nullptr;
    bool locked_ = false;
};

TEST(LedgerOpenRace, WaitsForAStationHoldingTheWriteLock)
{
    const std::string path = test::NewLedger(test::temp_dir() + "/ledger.db");
    OtherStation other(path);
    ASSERT_TRUE(other.locked());
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        other.Release();
    });
    auto opened = ledger::OpenLedger(path, ledger::OpenMode::Existing);
    release.join();
    ASSERT_TRUE(opened) << opened.error().message;
    auto records = opened.value()->List(ledger::ListFilter{});
    ASSERT_TRUE(records);
    EXPECT_TRUE(records->empty());
}

TEST(LedgerOpenRace, GivesUpAtTheLimitAndSaysWhy)
{
    const std::string path = test::NewLedger(test::temp_dir() + "/ledger.db");
    OtherStation other(path);
    ASSERT_TRUE(other.locked());
    const auto start = Clock::now();
    auto opened = ledger::OpenLedger(path, ledger::OpenMode::Existing);
    ASSERT_FALSE(opened);
    EXPECT_GE(Clock::now() - start, std::chrono::seconds(4)) << "waited as long as for any other lock";
    EXPECT_EQ(opened.error().message, "database is locked");
}

// No station ever sees the new file half made: each either makes it whole or
// opens the one another made.
TEST(LedgerOpenRace, TwoStationsMakingOneLedgerBothGetItWhole)
{
    for (int round = 0; round < 5; ++round) {
        const std::string path = test::temp_dir() + "/new/ledger.db";
        auto make = [&] { return ledger::OpenLedger(path, ledger::OpenMode::Create); };
        std::thread other([&] { EXPECT_TRUE(make()); });
        auto opened = make();
        other.join();
        ASSERT_TRUE(opened) << opened.error().message;
        EXPECT_TRUE(opened.value()->List(ledger::ListFilter{}));
    }
}

}  // namespace
