// A station that waits on a lock held by another connection's open
// transaction (a station or a tool stuck mid-transaction): the wait ends at
// the statement timeout, the run says so and fails, nothing written.
#include <gtest/gtest.h>

#include "ledger/ledger.h"
#include "ledger/postgresql/pg_connection.h"
#include "stations.h"
#include "support/ledger_facts.h"
#include "support/param_names.h"
#include "support/pg_server.h"

namespace {

using ledger::pg::PgConnection;

struct LockCase {
    std::string name;
    std::string lock;  // the lock statement of the other transaction
    int prompts;       // how far the station got before the wait
};

class LockWait : public ::testing::TestWithParam<LockCase> {};

TEST_P(LockWait, StationFailsAtTheStatementTimeout)
{
    PG_SERVER_OR_END(server);
    const std::string location = server->FreshDatabase("lock_wait");
    ASSERT_TRUE(ledger::OpenLedger(location, ledger::OpenMode::Create));
    auto holder = test::Connect(location);
    ASSERT_NE(holder, nullptr);
    ASSERT_TRUE(holder->Exec("BEGIN").Ok());
    ASSERT_TRUE(holder->Exec(GetParam().lock).Ok());

    const auto stations = test::MakeStations(1);
    const test::RunResult r =
        test::ProgramRun(stations[0], location + "&options=-c%20statement_timeout%3D1000", "0030489A0001\n");
    holder->Exec("ROLLBACK");
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(test::Count(r.out, "Please scan MAC for LAN 1: "), GetParam().prompts) << r.out;
    // The ledger and station named, then the one failure.
    EXPECT_EQ(test::Count(r.err, "\n"), 2) << r.err;
    EXPECT_EQ(r.err.rfind(test::LedgerLine(location + "&options=-c%20statement_timeout%3D1000", "station-0"), 0), 0u)
        << r.err;
    EXPECT_NE(r.err.find("statement timeout"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("nothing written"), std::string::npos) << r.err;

    auto opened = ledger::OpenLedger(location, ledger::OpenMode::ReadOnly);
    ASSERT_TRUE(opened);
    ledger::ListFilter filter;
    filter.mac = "00:30:48:9A:00:01";
    auto records = opened.value()->List(filter);
    ASSERT_TRUE(records);
    EXPECT_TRUE(records->empty()) << "no reservation for a run that wrote nothing";
}

INSTANTIATE_TEST_SUITE_P(
    Held, LockWait,
    ::testing::Values(LockCase{"RecordsBeforeThePrompt", "LOCK TABLE records IN ACCESS EXCLUSIVE MODE", 0},
                      LockCase{"ReleasesAtTheReservation", "LOCK TABLE releases IN ACCESS EXCLUSIVE MODE", 1}),
    test::ByName());

}  // namespace
