// The copy table on real SQLite files, both sides.
#include <unistd.h>

#include "ledger/copy_table.h"
#include "ledger/sql_ledger.h"
#include "support/cli.h"
#include "support/param_names.h"

namespace test::copy {

namespace {

// A ledger file at path, made anew each time it is asked for.
Side FileSide(const std::string &path)
{
    Side side;
    side.fresh = [path]() -> std::unique_ptr<ledger::Ledger> {
        for (const char *suffix : {"", "-wal", "-shm"}) unlink((path + suffix).c_str());
        auto opened = ledger::OpenLedger("sqlite:" + path, ledger::OpenMode::Create);
        EXPECT_TRUE(opened) << opened.error().message;
        return opened ? std::move(opened.value()) : nullptr;
    };
    side.power_cut = [](ledger::Ledger &db, bool on) {
        auto &sql = dynamic_cast<ledger::SqlLedger &>(db).executor();
        auto done = sql.Run(on ? "CREATE TRIGGER power_cut BEFORE INSERT ON releases"
                                 " BEGIN SELECT RAISE(ABORT, 'power lost'); END"
                               : "DROP TRIGGER power_cut");
        ASSERT_TRUE(done) << done.error().message;
    };
    return side;
}

class SqliteCopy : public ::testing::TestWithParam<CopyCase> {};

TEST_P(SqliteCopy, CopiesEachRecordOnceAndKeepsOneAddressOnOneBoard)
{
    const std::string dir = temp_dir();
    Side stick = FileSide(dir + "/stick.db");
    Side server = FileSide(dir + "/server.db");
    GetParam().run(stick, server);
}

INSTANTIATE_TEST_SUITE_P(Ledger, SqliteCopy, ::testing::ValuesIn(CopyCases()), ByName());

}  // namespace

}  // namespace test::copy
