// The guard table on the suite's PostgreSQL server: one database, emptied
// before each case, so that the whole table costs one database.
#include "ledger/guard_table.h"
#include "support/pg_server.h"

namespace test::guard {

namespace {

TEST(PgGuard, EveryCaseOfTheTable)
{
    PG_SERVER_OR_END(server);
    TableLedger table = NewTableLedger(*server, "guard");
    ASSERT_NE(table.admin, nullptr);
    for (const GuardCase &c : GuardCases()) {
        SCOPED_TRACE(c.name);
        auto emptied = table.admin->Exec("TRUNCATE records, releases, record_macs RESTART IDENTITY");
        ASSERT_TRUE(emptied.Ok()) << emptied.Error();
        RunGuardCase(*table.ledger, c);
    }
}

}  // namespace

}  // namespace test::guard
