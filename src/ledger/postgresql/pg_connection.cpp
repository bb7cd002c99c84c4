#include "ledger/postgresql/pg_connection.h"

#include <cstdlib>
#include <cstring>

namespace ledger::pg {

namespace {

// Settings that bound every wait on the network, each with the environment
// variable that may set it instead. Unix sockets ignore the TCP ones.
struct Default {
    const char *keyword;
    const char *environment;
    const char *value;
};
const std::string kConnectTimeout = std::to_string(kConnectTimeoutSeconds);
const Default kDefaults[] = {
    {"connect_timeout", "PGCONNECT_TIMEOUT", kConnectTimeout.c_str()},
    {"keepalives", nullptr, "1"},
    {"keepalives_idle", nullptr, "5"},
    {"keepalives_interval", nullptr, "2"},
    {"keepalives_count", nullptr, "3"},
    {"tcp_user_timeout", nullptr, "10000"},
};

}  // namespace

bool PgResult::Ok() const
{
    if (!result_) return false;
    const ExecStatusType status = PQresultStatus(result_.get());
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

std::string PgResult::Error() const
{
    if (!result_) return "out of memory";
    return OneLine(PQresultErrorField(result_.get(), PG_DIAG_MESSAGE_PRIMARY) != nullptr
                       ? PQresultErrorField(result_.get(), PG_DIAG_MESSAGE_PRIMARY)
                       : PQresultErrorMessage(result_.get()));
}

std::string PgResult::SqlState() const
{
    const char *state = result_ ? PQresultErrorField(result_.get(), PG_DIAG_SQLSTATE) : nullptr;
    return state != nullptr ? state : "";
}

int64_t PgResult::Changed() const
{
    const char *n = result_ ? PQcmdTuples(result_.get()) : nullptr;
    return n != nullptr && *n != '\0' ? std::strtoll(n, nullptr, 10) : 0;
}

std::string PgResult::Text(int row, int column) const
{
    return std::string(PQgetvalue(result_.get(), row, column),
                       static_cast<size_t>(PQgetlength(result_.get(), row, column)));
}

std::optional<std::string> PgResult::Optional(int row, int column) const
{
    if (IsNull(row, column)) return std::nullopt;
    return Text(row, column);
}

Result<std::unique_ptr<PgConnection>> PgConnection::Open(const std::string &location)
{
    char *parse_error = nullptr;
    Conninfo given(PQconninfoParse(location.c_str(), &parse_error));
    if (!given) {
        Error error{parse_error != nullptr ? OneLine(parse_error) : "out of memory"};
        PQfreemem(parse_error);
        return error;
    }
    std::vector<const char *> keys;
    std::vector<const char *> values;
    for (const PQconninfoOption *o = given.get(); o->keyword != nullptr; ++o) {
        if (o->val == nullptr) continue;
        keys.push_back(o->keyword);
        values.push_back(o->val);
    }
    for (const Default &d : kDefaults) {
        bool set = d.environment != nullptr && std::getenv(d.environment) != nullptr;
        for (const char *key : keys) set = set || std::strcmp(key, d.keyword) == 0;
        if (set) continue;
        keys.push_back(d.keyword);
        values.push_back(d.value);
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);

    std::unique_ptr<PgConnection> conn(new PgConnection(PQconnectdbParams(keys.data(), values.data(), 0)));
    if (!conn->conn_) return Error{"out of memory"};
    if (PQstatus(conn->conn_.get()) != CONNECTION_OK) return Error{OneLine(PQerrorMessage(conn->conn_.get()))};
    // The server's notices ("already exists, skipping") are no business of
    // the operator's; errors come back as results.
    PQsetNoticeProcessor(
        conn->conn_.get(), [](void *, const char *) {}, nullptr);
    // A timeout chosen by the location (options=-c ...) or the server stays.
    PgResult limit = conn->Exec("SELECT set_config('statement_timeout', $1, false)"
                                " WHERE current_setting('statement_timeout') = '0'",
                                {std::to_string(kStatementTimeoutMs)});
    if (!limit.Ok()) return Error{limit.Error()};
    return conn;
}

PgResult PgConnection::Exec(const std::string &sql, const std::vector<Param> &params, const std::vector<Oid> &types)
{
    std::vector<const char *> values;
    values.reserve(params.size());
    for (const Param &p : params) values.push_back(p ? p->c_str() : nullptr);
    PGresult *result =
        PQexecParams(conn_.get(), sql.c_str(), static_cast<int>(values.size()),
                     types.size() == params.size() ? types.data() : nullptr, values.data(), nullptr, nullptr, 0);
    if (result == nullptr) {
        // The library keeps the reason on the connection; a result carries it on.
        result = PQmakeEmptyPGresult(conn_.get(), PGRES_FATAL_ERROR);
    }
    return PgResult(result);
}

std::string OneLine(const char *message)
{
    std::string out;
    std::string line;
    auto end_line = [&] {
        const size_t first = line.find_first_not_of(' ');
        const size_t last = line.find_last_not_of(' ');
        if (first != std::string::npos) {
            if (!out.empty()) out += "; ";
            out += line.substr(first, last - first + 1);
        }
        line.clear();
    };
    for (const char *p = message != nullptr ? message : ""; *p != '\0'; ++p) {
        if (*p == '\n')
            end_line();
        else
            line += (*p == '\t' || *p == '\r') ? ' ' : *p;
    }
    end_line();
    return out;
}

}  // namespace ledger::pg
