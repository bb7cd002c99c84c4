// Address blocks on the suite's PostgreSQL server: one database, emptied
// before each case, so that the whole table costs one database.
#include "ledger/blocks_table.h"
#include "support/pg_server.h"

namespace test::blocks {

namespace {

TEST(PgBlocks, EveryCaseOfTheTable)
{
    PG_SERVER_OR_END(server);
    TableLedger table = NewTableLedger(*server, "blocks");
    ASSERT_NE(table.admin, nullptr);
    auto empty = [&] {
        auto emptied =
            table.admin->Exec("TRUNCATE records, releases, record_macs, address_blocks, landed_macs RESTART IDENTITY");
        ASSERT_TRUE(emptied.Ok()) << emptied.Error();
    };
    for (const UsageCase &c : UsageCases()) {
        SCOPED_TRACE(c.name);
        empty();
        RunUsageCase(*table.ledger, c);
    }
    empty();
    RunBlockRules(*table.ledger);
}

}  // namespace

}  // namespace test::blocks
