// The libpq connection of the PostgreSQL ledger: values travel as bound
// parameters, every wait is bounded, and messages are one line without secrets.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "ledger/ledger.h"
#include "ledger/postgresql/pg_connection.h"
#include "support/cli.h"
#include "support/pg_server.h"

namespace {

using ledger::pg::PgConnection;

// A TCP port on the loopback that accepts connections into its backlog and
// never answers: a server that hangs.
class SilentListener {
public:
    SilentListener()
    {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (bind(fd_, reinterpret_cast<sockaddr *>(&addr), len) == 0 && listen(fd_, 8) == 0 &&
            getsockname(fd_, reinterpret_cast<sockaddr *>(&addr), &len) == 0)
            port_ = ntohs(addr.sin_port);
    }
    ~SilentListener() { close(fd_); }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

double SecondsToFail(const std::string &location, std::string &error)
{
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(PgConnection::Open(location, error), nullptr);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(PgConnection, ValuesAreBoundNotPastedIntoTheStatement)
{
    PG_SERVER_OR_END(server);
    std::string error;
    auto conn = PgConnection::Open(server->Uri("postgres"), error);
    ASSERT_NE(conn, nullptr) << error;
    const std::string hostile = "x'); DROP DATABASE postgres; --\n\"$1";
    auto r = conn->Exec("SELECT $1::text, $2::text IS NULL", {hostile, std::nullopt});
    ASSERT_TRUE(r.Ok()) << r.Error();
    EXPECT_EQ(r.Text(0, 0), hostile);
    EXPECT_EQ(r.Text(0, 1), "t");
}

TEST(PgConnection, StatementTimeoutIsSetUnlessTheLocationSetsOne)
{
    PG_SERVER_OR_END(server);
    struct Case {
        std::string query;
        std::string want;
    } cases[] = {
        {"", "10s"},
        {"&options=-c%20statement_timeout%3D2500", "2500ms"},
    };
    for (const Case &c : cases) {
        std::string error;
        auto conn = PgConnection::Open(server->Uri("postgres") + c.query, error);
        ASSERT_NE(conn, nullptr) << error;
        auto r = conn->Exec("SHOW statement_timeout");
        ASSERT_TRUE(r.Ok()) << r.Error();
        EXPECT_EQ(r.Text(0, 0), c.want) << c.query;
    }
}

TEST(PgConnection, StatementRunningPastTheTimeoutFailsWithItsState)
{
    PG_SERVER_OR_END(server);
    std::string error;
    auto conn = PgConnection::Open(server->Uri("postgres") + "&options=-c%20statement_timeout%3D200", error);
    ASSERT_NE(conn, nullptr) << error;
    auto r = conn->Exec("SELECT pg_sleep(5)");
    EXPECT_FALSE(r.Ok());
    EXPECT_EQ(r.SqlState(), "57014");
    EXPECT_FALSE(conn->Lost());
}

TEST(PgConnection, NoServerOnTheSocketFailsAtOnceOnOneLine)
{
    PG_SERVER_OR_END(server);
    std::string error;
    const double took = SecondsToFail("postgresql:///ledger?host=" + test::temp_dir(), error);
    EXPECT_LT(took, 2.0);
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
}

TEST(PgConnection, ServerThatNeverAnswersIsGivenUpAfterTheConnectTimeout)
{
    PG_SERVER_OR_END(server);
    SilentListener silent;
    ASSERT_NE(silent.port(), 0);
    const std::string base = "postgresql://nobody@127.0.0.1:" + std::to_string(silent.port()) + "/ledger";
    struct Case {
        std::string location;
        double at_least, below;
    } cases[] = {
        {base + "?connect_timeout=1", 0.9, 3.0},
        {base, ledger::pg::kConnectTimeoutSeconds - 0.1, ledger::pg::kConnectTimeoutSeconds + 3.0},
    };
    for (const Case &c : cases) {
        std::string error;
        const double took = SecondsToFail(c.location, error);
        EXPECT_GE(took, c.at_least) << c.location;
        EXPECT_LT(took, c.below) << c.location;
        EXPECT_NE(error.find("timeout"), std::string::npos) << error;
    }
}

TEST(PgConnection, MalformedLocationIsRefusedWithTheReason)
{
    std::string error;
    EXPECT_EQ(PgConnection::Open("postgresql://host:notaport/db?bogus_option=1", error), nullptr);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
}

TEST(PgRedacted, PasswordsNeverReachAMessage)
{
    struct Case {
        const char *location, *shown;
    } cases[] = {
        {"postgresql://bench@db.line/ledger", "postgresql://bench@db.line/ledger"},
        {"postgresql://bench:s3cr@t@db.line/ledger", "postgresql://bench:***@db.line/ledger"},
        {"postgres://bench:pw@db.line:5433", "postgres://bench:***@db.line:5433"},
        {"postgresql:///ledger?user=bench&password=pw&sslmode=require",
         "postgresql:///ledger?user=bench&password=***&sslmode=require"},
        {"host=db.line password=pw dbname=ledger", "host=db.line password=*** dbname=ledger"},
        {"postgresql://db.line/ledger?application_name=nopassword=x",
         "postgresql://db.line/ledger?application_name=nopassword=x"},
    };
    for (const Case &c : cases) EXPECT_EQ(ledger::Redacted(c.location), c.shown) << c.location;
}

}  // namespace
