// The server goes away between a run's reservation and the closing of its
// record: the run says so and fails, the reservation stays and keeps the
// address off other boards, and the next run on the same board closes it.
// These tests stop the suite's one server, so they run alone.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <future>
#include <thread>

#include "ledger/ledger.h"
#include "ledger/postgresql/pg_connection.h"
#include "stations.h"
#include "support/expected.h"
#include "support/ledger_facts.h"
#include "support/machine_doc.h"
#include "support/param_names.h"
#include "support/pg_server.h"

namespace {

using ledger::pg::PgConnection;

const std::string kLabel = "0030489A0001\n";
const std::string kMac = "00:30:48:9A:00:01";

const std::string kReservation = "INSERT ON records FOR EACH ROW WHEN (NEW.outcome IS NULL)";
const std::string kClose = "UPDATE ON records FOR EACH ROW WHEN (NEW.outcome IS NOT NULL)";

// Holds every statement on the rows given (event and condition) for thirty
// seconds, so that the server can be stopped while a run waits for it.
bool HoldStatements(PgConnection &admin, const std::string &rows)
{
    return admin
               .Exec("CREATE FUNCTION hold() RETURNS trigger LANGUAGE plpgsql AS"
                     " 'BEGIN PERFORM pg_sleep(30); RETURN NEW; END'")
               .Ok() &&
           admin.Exec("CREATE TRIGGER hold BEFORE " + rows + " EXECUTE FUNCTION hold()").Ok();
}

// The server process serving the statement that matches pattern, once it is
// running; 0 when none comes within ten seconds.
int ActiveBackend(PgConnection &conn, const std::string &pattern)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        auto r = conn.Exec("SELECT pid FROM pg_stat_activity WHERE query LIKE $1 AND state = 'active'", {pattern});
        if (r.Ok() && r.Rows() == 1) return std::stoi(r.Text(0, 0));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
}

TEST(Outage, ServerStoppedBeforeTheRecordIsClosed)
{
    PG_SERVER_OR_END(server);
    const std::string location = server->FreshDatabase("outage");
    ASSERT_TRUE(ledger::OpenLedger(location, ledger::OpenMode::Create));
    {
        auto admin = test::Connect(location);
        ASSERT_NE(admin, nullptr);
        ASSERT_TRUE(HoldStatements(*admin, kClose));
    }
    const auto stations = test::MakeStations(2);
    auto run = std::async(std::launch::async, [&] { return test::ProgramRun(stations[0], location, kLabel); });
    {
        auto watcher = test::Connect(location);
        ASSERT_NE(watcher, nullptr);
        if (ActiveBackend(*watcher, "UPDATE records SET ended_at%") == 0) {
            run.wait();
            FAIL() << "the run never came to close its record";
        }
    }
    ASSERT_TRUE(server->Halt());
    const test::RunResult lost = run.get();
    const bool resumed = server->Resume();
    ASSERT_TRUE(resumed);

    EXPECT_EQ(lost.status, 1);
    const std::string said = test::LedgerLine(location, "station-0");
    EXPECT_EQ(test::Count(lost.err, "\n"), 2) << lost.err;
    EXPECT_EQ(lost.err.rfind(said + "macstamp: ledger " + location + ": connection to the server lost: ", 0), 0u)
        << lost.err;
    EXPECT_NE(lost.err.find("; record 1 stays open and keeps " + kMac + " reserved\n"), std::string::npos) << lost.err;

    auto admin = test::Connect(location);
    ASSERT_NE(admin, nullptr);
    ASSERT_TRUE(admin->Exec("DROP TRIGGER hold ON records").Ok());

    // The operator's view of what is left reserved.
    const test::RunResult listed = test::run_program(
        MACSTAMP_LEDGER_PATH, {"--ledger", location, "list", "--outcome", "reserved", "--format", "csv"}, "", 30);
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(test::Count(listed.out, kMac), 1) << listed.out;

    // Another board is refused the address the lost run wrote.
    const test::RunResult other = test::ProgramRun(stations[1], location, kLabel);
    EXPECT_EQ(other.status, 1);
    EXPECT_NE(other.err.find(kMac + " was programmed at station-0"), std::string::npos) << other.err;

    // The same board again, with its own label: the open record is closed.
    const test::RunResult again = test::ProgramRun(stations[0], location, kLabel);
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.err,
              said + "macstamp: record 1, left open by an earlier run on this board, closed as programmed\n");

    auto opened = ledger::OpenLedger(location, ledger::OpenMode::ReadOnly);
    ASSERT_TRUE(opened);
    auto first = opened.value()->Find(1);
    ASSERT_TRUE(first && first.value() && first.value()->closing);
    EXPECT_EQ(first.value()->closing->outcome, ledger::Outcome::Programmed);
    EXPECT_EQ(first.value()->closing->exit_status, 1);
    ledger::ListFilter open_only;
    open_only.open_only = true;
    EXPECT_TRUE(opened.value()->List(open_only)->empty());
}

// A station's server process stops dead (SIGSTOP: no answer, no error, the
// connection still open) while the station waits for a statement.
struct FrozenCase {
    std::string name;
    std::string hold;     // the rows whose statement is held: event and condition
    std::string pattern;  // that statement, as pg_stat_activity shows it
    std::string options;  // added to the location
    int sig;              // sent to the station once the server is stopped; 0: none
    int status;
    std::string err;  // after "macstamp: ledger LOCATION: "
    bool written;     // the part holds the new address
};

class FrozenServer : public ::testing::TestWithParam<FrozenCase> {};

TEST_P(FrozenServer, StationEndsAtOnceAndSaysWhatTheLedgerHolds)
{
    const FrozenCase &c = GetParam();
    PG_SERVER_OR_END(server);
    const std::string location = server->FreshDatabase("frozen") + c.options;
    ASSERT_TRUE(ledger::OpenLedger(location, ledger::OpenMode::Create));
    auto admin = test::Connect(location);
    ASSERT_NE(admin, nullptr);
    ASSERT_TRUE(HoldStatements(*admin, c.hold));
    const auto stations = test::MakeStations(1);
    std::promise<pid_t> started;
    auto run = std::async(std::launch::async, [&] {
        return test::ProgramRun(stations[0], location, kLabel, [&](pid_t pid) { started.set_value(pid); });
    });
    const pid_t station = started.get_future().get();
    const int backend = ActiveBackend(*admin, c.pattern);
    if (backend == 0) {
        run.wait();
        FAIL() << "the station never came to the held statement";
    }
    ASSERT_EQ(kill(backend, SIGSTOP), 0);
    const auto stopped = std::chrono::steady_clock::now();
    if (c.sig != 0) kill(station, c.sig);
    const test::RunResult r = run.get();
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - stopped).count();
    kill(backend, SIGCONT);
    admin->Exec("SELECT pg_terminate_backend($1)", {std::to_string(backend)});
    ASSERT_TRUE(admin->Exec("DROP TRIGGER hold ON records").Ok());

    EXPECT_FALSE(r.timed_out);
    EXPECT_LT(took, 5.0);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, test::LedgerLine(location, "station-0") + "macstamp: ledger " + location + ": " + c.err + "\n");
    const test::Words part = test::SavedWords(stations[0].machine, 0);
    EXPECT_EQ(part[0] == 0x3000 && part[1] == 0x9A48 && part[2] == 0x0100, c.written);

    auto opened = ledger::OpenLedger(location, ledger::OpenMode::ReadOnly);
    ASSERT_TRUE(opened);
    ledger::ListFilter filter;
    filter.mac = kMac;
    auto records = opened.value()->List(filter);
    ASSERT_TRUE(records);
    // Written: the reservation stays and keeps the address off other boards.
    ASSERT_EQ(records->size(), c.written ? 1u : 0u);
    if (c.written) {
        EXPECT_FALSE(records->front().closing);
    }
}

const std::string kHeld = "; record 1 stays open and keeps " + kMac + " reserved";

INSTANTIATE_TEST_SUITE_P(
    Stopped, FrozenServer,
    ::testing::Values(FrozenCase{"SigtermAtTheReservation", kReservation, "INSERT INTO records%", "", SIGTERM, 143,
                                 "interrupted while waiting for the database; nothing written", false},
                      FrozenCase{"SigintAtTheClose", kClose, "UPDATE records SET ended_at%", "", SIGINT, 130,
                                 "interrupted while waiting for the database" + kHeld, true},
                      // No signal: the wait ends a second after the session's statement
                      // timeout, which the frozen server cannot keep.
                      FrozenCase{"NoAnswerAtTheReservation", kReservation, "INSERT INTO records%",
                                 "&options=-c%20statement_timeout%3D2000", 0, 1,
                                 "timeout expired: no answer from the server within 3 s; nothing written", false}),
    test::ByName());

}  // namespace
