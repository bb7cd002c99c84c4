// One libpq connection and its results, owned: every PGconn and PGresult is
// freed on every path, and no call waits without bound.
#pragma once
#include <libpq-fe.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ledger/result.h"

namespace ledger::pg {

// A value bound to a statement parameter; nullopt binds SQL NULL.
using Param = std::optional<std::string>;

// Parameter types, as the server's catalogue numbers them; 0 lets the
// server infer the type from the statement.
constexpr Oid kInt8Type = 20;
constexpr Oid kTextType = 25;

// Options parsed from a connection string, or the library's defaults.
struct ConninfoDeleter {
    void operator()(PQconninfoOption *options) const { PQconninfoFree(options); }
};
using Conninfo = std::unique_ptr<PQconninfoOption, ConninfoDeleter>;

class PgResult {
public:
    explicit PgResult(PGresult *result) : result_(result, &PQclear) {}
    // A statement that got no result: the wait for it ended first.
    explicit PgResult(ledger::Error failure) : result_(nullptr, &PQclear), failure_(std::move(failure)) {}

    // True for a completed command or a row set.
    bool Ok() const;
    // True when the wait for the result ended first and dropped the connection.
    bool Dropped() const { return failure_.has_value(); }
    // The server's or the library's message, on one line.
    std::string Error() const;
    // The five-character SQLSTATE, empty when the failure is the connection's.
    std::string SqlState() const;

    // The command tag: "INSERT 0 1", "COMMIT", "ROLLBACK".
    std::string CommandTag() const { return result_ ? PQcmdStatus(result_.get()) : ""; }
    // Rows a command changed.
    int64_t Changed() const;
    int Rows() const { return result_ ? PQntuples(result_.get()) : 0; }
    int Columns() const { return result_ ? PQnfields(result_.get()) : 0; }
    bool IsNull(int row, int column) const { return PQgetisnull(result_.get(), row, column) != 0; }
    std::string Text(int row, int column) const;
    std::optional<std::string> Optional(int row, int column) const;

private:
    std::unique_ptr<PGresult, decltype(&PQclear)> result_;
    std::optional<ledger::Error> failure_;
};

class PgConnection {
public:
    // Connects to a libpq URI or key=value string, within the location's
    // connect_timeout (or PGCONNECT_TIMEOUT), else 5 s. TCP keepalives and a
    // TCP user timeout are added unless the location sets them; a statement
    // timeout (10 s) is set for the session unless the location or the
    // server sets one.
    static Result<std::unique_ptr<PgConnection>> Open(const std::string &location);

    // One statement with bound parameters, all as text; types, when given,
    // one for each parameter. It waits for the server no longer than the
    // session's statement timeout and a second for the server to report it;
    // a wait that runs out, or that a stop ends, drops the connection.
    PgResult Exec(const std::string &sql, const std::vector<Param> &params = {}, const std::vector<Oid> &types = {});
    // True once the connection to the server is lost or dropped.
    bool Lost() const { return !conn_ || PQstatus(conn_.get()) != CONNECTION_OK; }

private:
    explicit PgConnection(PGconn *conn, int wait_ms) : conn_(conn, &PQfinish), wait_ms_(wait_ms) {}
    // Waits for the socket until the statement's deadline: nullopt when it
    // is ready, else why the statement is given up.
    std::optional<Error> Await(short events, std::chrono::steady_clock::time_point deadline);
    PgResult Abandon(Error why);

    std::unique_ptr<PGconn, decltype(&PQfinish)> conn_;
    int wait_ms_;  // the longest wait for one statement
};

// A libpq message folded onto one line: newlines and tabs become "; " and
// spaces, trailing blanks go.
std::string OneLine(const char *message);

constexpr int kConnectTimeoutSeconds = 5;
constexpr int kStatementTimeoutMs = 10000;
// What the program gives a server beyond its statement timeout to report
// that timeout itself, before it takes the server for gone.
constexpr int kReportGraceMs = 1000;

}  // namespace ledger::pg
