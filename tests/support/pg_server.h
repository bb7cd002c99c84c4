// The PostgreSQL server that the ledger tests share. The CTest fixture
// tests/pg/server.sh starts it before the first such test and stops it after
// the last; the tests find it through the state file the script writes.
#pragma once
#include <memory>
#include <string>

#include "ledger/ledger.h"
#include "ledger/postgresql/pg_connection.h"

namespace test {

class PgServer {
public:
    // The shared server, or nullptr with the reason when the fixture could
    // not start one (outside CI only: under CI the fixture itself fails).
    static const PgServer *Get(std::string &why);

    // The libpq URI of a database on the server.
    std::string Uri(const std::string &database) const;
    // A new, empty database, named after the test and unique to this process;
    // in the server's encoding, or in encoding (a name PostgreSQL knows).
    std::string FreshDatabase(const std::string &hint, const std::string &encoding = "") const;

    // Stops the server and starts it again; for tests that lose it mid-run.
    // Such tests run alone (RUN_SERIAL), as every other test would lose it too.
    bool Halt() const;
    bool Resume() const;

    const std::string &SocketDir() const { return dir_; }

private:
    std::string dir_;
    std::string user_;
};

bool InCi();

// A connection of the test's own to location; nullptr, and the test failed
// with the reason, when there is none.
std::unique_ptr<ledger::pg::PgConnection> Connect(const std::string &location);

// A new ledger on the server for a table of cases, and a connection of the
// test's own that empties its tables between cases: on that connection only,
// the ledger's own rules that keep every row are set aside (the replication
// role, which only a superuser may take). Nulls after a test failure.
struct TableLedger {
    std::unique_ptr<ledger::Ledger> ledger;
    std::unique_ptr<ledger::pg::PgConnection> admin;
};
TableLedger NewTableLedger(const PgServer &server, const std::string &hint);

}  // namespace test

// Puts the shared server into `server`, or ends the test: skipped outside CI,
// failed under CI.
#define PG_SERVER_OR_END(server)                                                                                       \
    std::string server##_why;                                                                                          \
    const test::PgServer *server = test::PgServer::Get(server##_why);                                                  \
    if (server == nullptr) {                                                                                           \
        if (test::InCi()) FAIL() << server##_why;                                                                      \
        GTEST_SKIP() << server##_why;                                                                                  \
    }
