// What a station and a supervisor may do on a ledger on the server, as
// macstamp-ledger init grants it, and what nobody may do: change a closed
// record or delete a row. Real roles on the suite's server.
#include <gtest/gtest.h>
#include <unistd.h>

#include <ctime>

#include "ledger/ledger.h"
#include "ledger_tool/panels.h"
#include "stations.h"
#include "support/ledger_facts.h"
#include "support/pg_server.h"

namespace {

test::RunResult Tool(const std::vector<std::string> &args) { return test::run_program(MACSTAMP_LEDGER_PATH, args); }

// Role names are the cluster's: one set a test process.
std::string Unique(const std::string &name) { return name + "_" + std::to_string(getpid()); }

// Without --apply-grants, init only prints the statements. The station role's name holds a double
// quote and a whole SQL statement, so the expected text proves the quoting: the inner quote is
// doubled and the name stays one quoted identifier, while the plain name Sup becomes "Sup".
TEST(PgRoles, InitShowsTheGrantsWithEachRoleQuoted)
{
    PG_SERVER_OR_END(server);
    const std::string location = server->FreshDatabase("roles_shown");
    const test::RunResult r =
        Tool({"init", location, "--station-role", "line 1\"; DROP TABLE records; --", "--supervisor-role", "Sup"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "ledger " + location +
                  " ready\n"
                  "-- the rights of the station role and the supervisor's read-only role; --apply-grants gives "
                  "them\n"
                  "GRANT SELECT ON schema_migrations, records, record_macs, releases, ledger_identity, "
                  "release_records, clashes, address_blocks, run_hours, run_days, landed_macs TO \"line 1\"\"; DROP "
                  "TABLE records; --\";\n"
                  "GRANT INSERT ON records, record_macs, releases, release_records, clashes TO \"line 1\"\"; DROP "
                  "TABLE records; --\";\n"
                  "GRANT UPDATE (ended_at, outcome, word_reached, template_sha256, written_image, exit_status) "
                  "ON records TO \"line 1\"\"; DROP TABLE records; --\";\n"
                  "GRANT SELECT ON schema_migrations, records, record_macs, releases, ledger_identity, "
                  "release_records, clashes, address_blocks, run_hours, run_days, landed_macs TO \"Sup\";\n");

    // The same option on a file ledger is a usage error, status 2, because roles exist only on a
    // server.
    const test::RunResult on_file = Tool({"init", test::temp_dir() + "/ledger.db", "--apply-grants"});
    EXPECT_EQ(on_file.status, 2);
    EXPECT_EQ(on_file.err, "macstamp-ledger: roles are for a ledger on a PostgreSQL server (see --help)\n");
}

// Gives each test a fresh ledger with three roles: a station and a supervisor with the rights init
// applies, and one holding full table rights. The admin connection is the user that ran init and
// so owns the tables, which lets the tests tell a missing right from a rule that binds the owner
// too.
class PgRoleRules : public ::testing::Test {
protected:
    void SetUp() override
    {
        PG_SERVER_OR_END(server);
        location_ = server->FreshDatabase("roles");
        ASSERT_FALSE(location_.empty());
        admin_ = test::Connect(location_);
        ASSERT_NE(admin_, nullptr);
        // Roles outlive the test's database, so what an earlier test left is cleared first.
        // PostgreSQL refuses to drop a role that still holds rights, hence DROP OWNED BY before
        // DROP ROLE. The results of both drops are ignored, since DROP OWNED BY fails when the
        // role does not exist yet; only CREATE ROLE has to succeed.
        for (const std::string &role : {station_, supervisor_, old_grants_}) {
            admin_->Exec("DROP OWNED BY " + role);
            admin_->Exec("DROP ROLE IF EXISTS " + role);
            ASSERT_TRUE(admin_->Exec("CREATE ROLE " + role).Ok());
        }
        // The roles must exist by now, because a GRANT to an unknown role fails. With
        // --apply-grants the output names the roles instead of listing the statements.
        const test::RunResult init =
            Tool({"init", location_, "--station-role", station_, "--supervisor-role", supervisor_, "--apply-grants"});
        ASSERT_EQ(init.status, 0) << init.err;
        ASSERT_EQ(init.out, "ledger " + location_ + " ready\nrights given to the station role " + station_ +
                                " and the supervisor role " + supervisor_ + "\n");
        // The grants an older manual suggested: the whole table.
        ASSERT_TRUE(
            admin_->Exec("GRANT SELECT, INSERT, UPDATE, DELETE ON records, record_macs, releases TO " + old_grants_)
                .Ok());
    }

    // Adds a connection option that decodes to "-c role=NAME" (%20 is the space, %3D the equals
    // sign). The session logs in as the suite's user and starts out as the role, so the role needs
    // no login right or password. The leading & needs a location that already has a ? part.
    std::string As(const std::string &role) const { return location_ + "&options=-c%20role%3D" + role; }

    // The statement as role: true when the server took it.
    bool Takes(const std::string &role, const std::string &sql)
    {
        // A new connection for each statement, so no role or failed state carries over. A failed
        // connection is reported as a test failure, so the false returned then cannot pass for a
        // refusal by the server.
        auto conn = test::Connect(As(role));
        EXPECT_NE(conn, nullptr);
        return conn != nullptr && conn->Exec(sql).Ok();
    }

    std::string location_;
    std::unique_ptr<ledger::pg::PgConnection> admin_;
    // The names hold just letters, digits and underscores, so they can go unquoted into SQL and
    // unescaped into the connection URL. The process id keeps test processes on one cluster from
    // dropping each other's roles.
    const std::string station_ = Unique("station");
    const std::string supervisor_ = Unique("supervisor");
    const std::string old_grants_ = Unique("old_grants");
};

TEST_F(PgRoleRules, StationRunsButNobodyRewritesOrDeletesARecord)
{
    // A whole run's dealings with the ledger, as the station role.
    int64_t closed_id = 0;
    {
        // Opening in Existing mode must work with the station's granted rights alone. The inner
        // block ends the station's connection before the statements below are tried.
        auto opened = ledger::OpenLedger(As(station_), ledger::OpenMode::Existing);
        ASSERT_TRUE(opened) << opened.error().message;
        ledger::Ledger &db = **opened;
        auto r = db.Reserve(test::Facts(), "00:30:48:A1:B2:C3", "02:00:00:00:00:01");
        ASSERT_TRUE(r && r->Granted());
        // The order matters: the record is reserved, written and closed before its address is
        // released. That leaves a row in records, record_macs and releases for the forbidden
        // statements to aim at.
        ASSERT_TRUE(db.Writing(r->record_id, "3000 A148 C3B2"));
        ASSERT_TRUE(db.Close(r->record_id, test::Closed(ledger::Outcome::Programmed, 3)));
        ASSERT_TRUE(db.ReleaseAddress("00:30:48:A1:B2:C3", "bench-1", "board scrapped", "2026-12-16T09:00:00Z"));
        closed_id = r->record_id;
    }
    const std::string closed = std::to_string(closed_id);
    // Each row gives a statement and whether the station, the role with whole-table grants and the
    // owner may run it. Where the last two are refused as well, missing rights cannot be the
    // reason, so the database itself must hold the rule. The station may update the outcome column
    // in general, yet not on a closed record. The old grants do not cover run_hours, so that
    // update is left to the owner.
    const struct {
        const char *sql;
        bool station, old_grants, owner;
    } cases[] = {
        {"SELECT * FROM records", true, true, true},
        {"UPDATE records SET mac = '00:30:48:00:00:09' WHERE id = ", false, false, false},
        {"UPDATE records SET outcome = 'write_failed' WHERE id = ", false, false, false},
        {"DELETE FROM records WHERE id = ", false, false, false},
        {"DELETE FROM record_macs WHERE record_id = ", false, false, false},
        {"UPDATE record_macs SET mac = '00:30:48:00:00:09' WHERE record_id = ", false, false, false},
        {"DELETE FROM releases WHERE through_record = ", false, false, false},
        {"UPDATE releases SET reason = 'none' WHERE through_record = ", false, false, false},
        // The counts are kept by the database as records close, never by a station.
        {"UPDATE run_hours SET runs = runs + 1 WHERE runs < ", false, false, true},
    };
    for (const auto &c : cases) {
        // Statements ending in an open WHERE get the closed record's id, so they name a row that
        // exists. For record 1 the run_hours text ends in "runs < 1"; the one run counted gives
        // runs = 1, so the owner's update is accepted but changes no row, and the count read at
        // the end still holds.
        const std::string sql =
            std::string(c.sql) + (std::string(c.sql).find("WHERE") != std::string::npos ? closed : "");
        SCOPED_TRACE(sql);
        EXPECT_EQ(Takes(station_, sql), c.station);
        EXPECT_EQ(Takes(old_grants_, sql), c.old_grants);
        EXPECT_EQ(admin_->Exec(sql).Ok(), c.owner);
    }
    // TRUNCATE does not fire row-level delete triggers in PostgreSQL, so a ban on DELETE does not
    // cover it and it needs its own check, here as the owner.
    EXPECT_FALSE(admin_->Exec("TRUNCATE records, record_macs, releases").Ok());
    EXPECT_EQ(admin_->Exec("SELECT count(*) FROM records").Text(0, 0), "1");
    // The station's closing was counted, with rights the station does not have.
    EXPECT_EQ(admin_->Exec("SELECT runs || ' ' || boards FROM run_hours").Text(0, 0), "1 1");
}

TEST_F(PgRoleRules, SupervisorOnlyReads)
{
    // One SELECT over all seven tables fails if the right to read a single one is missing. Only
    // acceptance is checked, so empty tables do not matter.
    EXPECT_TRUE(
        Takes(supervisor_,
              "SELECT count(*) FROM records, record_macs, releases, address_blocks, run_hours, run_days, landed_macs"));
    EXPECT_FALSE(Takes(supervisor_, "INSERT INTO releases (released_at, station, mac, reason, through_record)"
                                    " VALUES ('2026-12-16T09:00:00Z', 's', '00:30:48:00:00:01', 'r', 1)"));
    // Existing mode is for stations that add and close records, so it must turn this role away
    // when opening, with a message that says why. ReadOnly mode must accept the same role.
    auto opened = ledger::OpenLedger(As(supervisor_), ledger::OpenMode::Existing);
    ASSERT_FALSE(opened);
    EXPECT_NE(opened.error().message.find("may not add and close records"), std::string::npos)
        << opened.error().message;
    auto reader = ledger::OpenLedger(As(supervisor_), ledger::OpenMode::ReadOnly);
    ASSERT_TRUE(reader) << reader.error().message;
    // Every panel of the supervisor's view reads with the role's rights.
    for (const std::string &id : ledger_tool::PanelIds()) {
        // Building a panel runs its queries through the read-only ledger. A panel added later that
        // reads a table outside the supervisor's grants fails here under its own id.
        auto panel = ledger_tool::MakePanel(**reader, id, std::time(nullptr));
        EXPECT_TRUE(panel) << id << ": " << (panel ? "" : panel.error().message);
    }
}

}  // namespace
