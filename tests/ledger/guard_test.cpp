// The guard table on a real SQLite file, a fresh one a case.
#include "ledger/guard_table.h"
#include "support/cli.h"

namespace test::guard {

namespace {

class SqliteGuard : public ::testing::TestWithParam<GuardCase> {};

TEST_P(SqliteGuard, ReservesOrClosesOnlyWhatItMay)
{
    auto opened = ledger::OpenLedger("sqlite:" + temp_dir() + "/ledger.db", ledger::OpenMode::Create);
    ASSERT_TRUE(opened) << opened.error().message;
    RunGuardCase(**opened, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Ledger, SqliteGuard, ::testing::ValuesIn(GuardCases()), ByName());

}  // namespace

}  // namespace test::guard
