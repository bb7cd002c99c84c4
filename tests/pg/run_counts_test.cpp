// The counts kept per hour and per day on the suite's PostgreSQL server, with
// a station's file copied in.
#include "ledger/run_counts_check.h"
#include "support/cli.h"
#include "support/pg_server.h"

namespace test::counts {

namespace {

TEST(PgCounts, KeptCountsAreARecountOfTheRecords)
{
    PG_SERVER_OR_END(server);
    const std::string location = server->FreshDatabase("counts");
    ASSERT_FALSE(location.empty());
    auto db = ledger::OpenLedger(NewLedger(location), ledger::OpenMode::Existing);
    auto stick = ledger::OpenLedger(NewLedger(temp_dir() + "/stick.db"), ledger::OpenMode::Existing);
    ASSERT_TRUE(db && stick);
    FillLine(**db, **stick);
    // A second, plain connection reads the tables directly, so the kept counts are compared with
    // the records by SQL and not through the ledger's own functions.
    auto admin = Connect(location);
    ASSERT_NE(admin, nullptr);
    // Turns a query result into one string per row with the columns joined by "|", so columns 7
    // and 2 become "7|2". A failed query is reported as a test failure.
    ExpectCountsMatchRecords([&admin](const std::string &sql) {
        std::vector<std::string> rows;
        const ledger::pg::PgResult result = admin->Exec(sql);
        EXPECT_TRUE(result.Ok()) << result.Error();
        for (int r = 0; r < result.Rows(); ++r) {
            std::string row;
            for (int c = 0; c < result.Columns(); ++c) row += (c ? "|" : "") + result.Text(r, c);
            rows.push_back(row);
        }
        return rows;
    });
    ExpectStatsAgreeEitherWay(**db);
}

}  // namespace

}  // namespace test::counts
