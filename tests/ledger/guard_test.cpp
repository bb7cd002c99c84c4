// The guard table on a real SQLite file.
#include "ledger/guard_table.h"
#include "support/cli.h"

namespace test {

std::string GuardLocation() { return "sqlite:" + temp_dir() + "/ledger.db"; }

namespace guard {

INSTANTIATE_TEST_SUITE_P(Sqlite, GuardTest, ::testing::ValuesIn(kGuardCases), ByName());

}  // namespace guard
}  // namespace test
