// The libpq connection of the PostgreSQL ledger: values travel as bound
// parameters, every wait is bounded, and messages are one line without secrets.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <optional>
#include <set>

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
    auto opened = PgConnection::Open(location);
    EXPECT_FALSE(opened);
    if (!opened) error = opened.error().message;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(PgConnection, ValuesAreBoundNotPastedIntoTheStatement)
{
    PG_SERVER_OR_END(server);
    auto conn = test::Connect(server->Uri("postgres"));
    ASSERT_NE(conn, nullptr);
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
        auto conn = test::Connect(server->Uri("postgres") + c.query);
        ASSERT_NE(conn, nullptr);
        auto r = conn->Exec("SHOW statement_timeout");
        ASSERT_TRUE(r.Ok()) << r.Error();
        EXPECT_EQ(r.Text(0, 0), c.want) << c.query;
    }
}

TEST(PgConnection, StatementRunningPastTheTimeoutFailsWithItsState)
{
    PG_SERVER_OR_END(server);
    auto conn = test::Connect(server->Uri("postgres") + "&options=-c%20statement_timeout%3D200");
    ASSERT_NE(conn, nullptr);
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
    auto opened = PgConnection::Open("postgresql://host:notaport/db?bogus_option=1");
    ASSERT_FALSE(opened);
    EXPECT_FALSE(opened.error().message.empty());
    EXPECT_EQ(opened.error().message.find('\n'), std::string::npos) << opened.error().message;
}

// A location as libpq itself reads it: each keyword's value, and which
// keywords it holds secret.
struct Parsed {
    bool ok = false;
    std::map<std::string, std::optional<std::string>> values;
    std::set<std::string> secret;
};

Parsed LibpqParse(const std::string &location)
{
    Parsed out;
    char *error = nullptr;
    PQconninfoOption *options = PQconninfoParse(location.c_str(), &error);
    PQfreemem(error);
    if (options == nullptr) return out;
    out.ok = true;
    for (const PQconninfoOption *o = options; o->keyword != nullptr; ++o) {
        out.values[o->keyword] = o->val != nullptr ? std::optional<std::string>(o->val) : std::nullopt;
        if (o->dispchar != nullptr && o->dispchar[0] == '*') out.secret.insert(o->keyword);
    }
    PQconninfoFree(options);
    return out;
}

// Every form libpq accepts: what it reads from the shown location has no
// secret left, and everything else as it read it from the given one.
TEST(PgRedacted, NothingLibpqWouldReadAsASecretIsShown)
{
    const std::string locations[] = {
        "postgresql://bench:S3cr3t@db.line/ledger",
        "postgres://bench:S3cr3t@db.line:5433",
        "postgresql://bench:S3cr%40t@db.line/ledger",
        "postgresql:///ledger?user=bench&password=S3cr3t&sslmode=require",
        "postgresql:///ledger?%70assword=S3cr3t&user=bench",
        "postgresql:///ledger?user=bench&pass%77ord=S3cr3t",
        "postgresql://db.line/ledger?sslpassword=S3cr3t&sslkey=/etc/bench.key",
        "postgresql://bench:S3cr3t@db.line/ledger?password=0th3r",
        "postgresql://db.line/ledger?application_name=password%3Dx",
        "host=db.line password=S3cr3t dbname=ledger",
        "host=db.line password = 'S3 cr\\'3t' dbname=ledger",
        "host=db.line sslpassword=S3cr3t dbname=ledger",
        "dbname=ledger",
    };
    for (const std::string &location : locations) {
        const Parsed given = LibpqParse(location);
        ASSERT_TRUE(given.ok) << location;
        const std::string shown = ledger::Redacted(location);
        EXPECT_EQ(shown.find("S3"), std::string::npos) << shown;
        EXPECT_EQ(shown.find("0th3r"), std::string::npos) << shown;
        const Parsed read = LibpqParse(shown);
        ASSERT_TRUE(read.ok) << shown;
        for (const auto &[keyword, value] : given.values) {
            const std::optional<std::string> &now = read.values.at(keyword);
            if (given.secret.count(keyword) != 0)
                EXPECT_EQ(now, value ? std::optional<std::string>("***") : std::nullopt) << keyword << " in " << shown;
            else
                EXPECT_EQ(now, value) << keyword << " in " << shown;
        }
    }
}

// The rest of the location stays as it was written: the source name of a
// copy is the redacted location, and must not change between versions.
TEST(PgRedacted, OnlyTheSecretChanges)
{
    struct Case {
        const char *location, *shown;
    } cases[] = {
        {"postgresql://bench@db.line/ledger", "postgresql://bench@db.line/ledger"},
        {"postgresql://bench:s3cr@t@db.line/ledger", "postgresql://bench:***@db.line/ledger"},
        {"postgres://bench:pw@db.line:5433", "postgres://bench:***@db.line:5433"},
        {"postgresql:///ledger?user=bench&password=pw&sslmode=require",
         "postgresql:///ledger?user=bench&password=***&sslmode=require"},
        {"postgresql:///ledger?%70assword=pw&user=bench", "postgresql:///ledger?%70assword=***&user=bench"},
        {"host=db.line password=pw dbname=ledger", "host=db.line password=*** dbname=ledger"},
        {"host=db.line sslpassword = 'p w' dbname=ledger", "host=db.line sslpassword = *** dbname=ledger"},
        {"postgresql://db.line/ledger?application_name=nopassword=x",
         "postgresql://db.line/ledger?application_name=nopassword=x"},
    };
    for (const Case &c : cases) EXPECT_EQ(ledger::Redacted(c.location), c.shown) << c.location;
}

}  // namespace
