// The guard table on the suite's PostgreSQL server: one database, emptied
// before each case, so that the whole table costs one database.
#include "ledger/guard_table.h"
#include "support/pg_server.h"

namespace test::guard {

namespace {

TEST(PgGuard, EveryCaseOfTheTable)
{
    PG_SERVER_OR_END(server);
    const std::string location = server->FreshDatabase("guard");
    ASSERT_FALSE(location.empty());
    auto opened = ledger::OpenLedger(location, ledger::OpenMode::Create);
    ASSERT_TRUE(opened) << opened.error().message;
    auto admin = Connect(location);
    ASSERT_NE(admin, nullptr);
    // The ledger's own rules keep every row; the test's administrator sets
    // them aside to empty the tables between cases.
    ASSERT_TRUE(admin->Exec("SET session_replication_role = replica").Ok());
    for (const GuardCase &c : GuardCases()) {
        SCOPED_TRACE(c.name);
        auto emptied = admin->Exec("TRUNCATE records, releases, record_macs RESTART IDENTITY");
        ASSERT_TRUE(emptied.Ok()) << emptied.Error();
        RunGuardCase(**opened, c);
    }
}

}  // namespace

}  // namespace test::guard
