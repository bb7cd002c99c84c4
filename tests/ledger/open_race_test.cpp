// Stations opening one new ledger file at the same moment: the one that finds
// the other switching the file's journal waits for it, within the limit of
// any other lock, and says so when the limit is reached.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <thread>

#include "ledger/ledger.h"
#include "support/cli.h"

namespace {

using Clock = std::chrono::steady_clock;

// Another station's connection holding the write lock on a new, still
// rollback-journalled ledger file, as it does while it switches it to WAL.
class OtherStation {
public:
    explicit OtherStation(const std::string &path)
    {
        sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        locked_ =
            sqlite3_exec(db_, "BEGIN IMMEDIATE; CREATE TABLE mid_switch (x)", nullptr, nullptr, nullptr) == SQLITE_OK;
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

TEST(LedgerOpenRace, WaitsForAStationSwitchingTheNewFile)
{
    const std::string path = test::temp_dir() + "/ledger.db";
    OtherStation other(path);
    ASSERT_TRUE(other.locked());
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        other.Release();
    });
    auto opened = ledger::OpenLedger(path, ledger::OpenMode::Create);
    release.join();
    ASSERT_TRUE(opened) << opened.error().message;
    auto records = opened.value()->List(ledger::ListFilter{});
    ASSERT_TRUE(records);
    EXPECT_TRUE(records->empty());
}

TEST(LedgerOpenRace, GivesUpAtTheLimitAndSaysWhy)
{
    const std::string path = test::temp_dir() + "/ledger.db";
    OtherStation other(path);
    ASSERT_TRUE(other.locked());
    const auto start = Clock::now();
    auto opened = ledger::OpenLedger(path, ledger::OpenMode::Create);
    ASSERT_FALSE(opened);
    EXPECT_GE(Clock::now() - start, std::chrono::seconds(4)) << "waited as long as for any other lock";
    EXPECT_EQ(opened.error().message, "database is locked");
}

}  // namespace
