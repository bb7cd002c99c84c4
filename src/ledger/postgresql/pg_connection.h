// One libpq connection and its results, owned: every PGconn and PGresult is
// freed on every path, and no call waits without bound.
#pragma once
#include <libpq-fe.h>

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

    // True for a completed command or a row set.
    bool Ok() const;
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
};

class PgConnection {
public:
    // Connects to a libpq URI or key=value string. A connect timeout (5 s),
    // TCP keepalives and a TCP user timeout are added unless the location or
    // the environment sets them; a statement timeout (10 s) is set for the
    // session unless the location or the server sets one.
    static Result<std::unique_ptr<PgConnection>> Open(const std::string &location);

    // One statement with bound parameters, all as text; types, when given,
    // one for each parameter.
    PgResult Exec(const std::string &sql, const std::vector<Param> &params = {}, const std::vector<Oid> &types = {});
    // True once the connection to the server is lost.
    bool Lost() const { return PQstatus(conn_.get()) != CONNECTION_OK; }

private:
    explicit PgConnection(PGconn *conn) : conn_(conn, &PQfinish) {}
    std::unique_ptr<PGconn, decltype(&PQfinish)> conn_;
};

// A libpq message folded onto one line: newlines and tabs become "; " and
// spaces, trailing blanks go.
std::string OneLine(const char *message);

constexpr int kConnectTimeoutSeconds = 5;
constexpr int kStatementTimeoutMs = 10000;

}  // namespace ledger::pg
