// The guard table on the suite's PostgreSQL server, a fresh database a case.
#include "ledger/guard_table.h"
#include "support/pg_server.h"

namespace test {

namespace {

void FindServer(std::string &location)
{
    PG_SERVER_OR_END(server);
    location = server->FreshDatabase(::testing::UnitTest::GetInstance()->current_test_info()->name());
    ASSERT_FALSE(location.empty());
}

}  // namespace

std::string GuardLocation()
{
    std::string location;
    FindServer(location);
    return location;
}

namespace guard {

INSTANTIATE_TEST_SUITE_P(Postgres, GuardTest, ::testing::ValuesIn(kGuardCases), ByName());

}  // namespace guard
}  // namespace test
