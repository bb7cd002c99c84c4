// Address blocks on the suite's PostgreSQL server: one database, emptied
// before each case, so that the whole table costs one database.
#include "ledger/blocks_table.h"
#include "support/pg_server.h"

namespace test::blocks {

namespace {

TEST(PgBlocks, EveryCaseOfTheTable)
{
    PG_SERVER_OR_END(server);
    const std::string location = server->FreshDatabase("blocks");
    ASSERT_FALSE(location.empty());
    auto opened = ledger::OpenLedger(location, ledger::OpenMode::Create);
    ASSERT_TRUE(opened) << opened.error().message;
    auto admin = Connect(location);
    ASSERT_NE(admin, nullptr);
    auto empty = [&] {
        auto emptied = admin->Exec("TRUNCATE records, releases, record_macs, address_blocks RESTART IDENTITY");
        ASSERT_TRUE(emptied.Ok()) << emptied.Error();
    };
    for (const UsageCase &c : UsageCases()) {
        SCOPED_TRACE(c.name);
        empty();
        RunUsageCase(**opened, c);
    }
    empty();
    RunBlockRules(**opened);
}

}  // namespace

}  // namespace test::blocks
