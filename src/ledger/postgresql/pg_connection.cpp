#include "ledger/postgresql/pg_connection.h"

#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ledger/wait.h"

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

using Clock = std::chrono::steady_clock;

// The location's connect_timeout, else the environment's, else ours; a
// value that is no positive number of seconds would wait for ever.
int ConnectWaitMs(const std::vector<const char *> &keys, const std::vector<const char *> &values)
{
    const char *given = std::getenv("PGCONNECT_TIMEOUT");
    for (size_t i = 0; i < keys.size(); ++i)
        if (keys[i] != nullptr && std::strcmp(keys[i], "connect_timeout") == 0) given = values[i];
    const long seconds = given != nullptr ? std::strtol(given, nullptr, 10) : 0;
    return (seconds > 0 && seconds < 3600 ? static_cast<int>(seconds) : kConnectTimeoutSeconds) * 1000;
}

std::string Seconds(int ms)
{
    char text[32];
    if (ms % 1000 == 0)
        std::snprintf(text, sizeof text, "%d s", ms / 1000);
    else
        std::snprintf(text, sizeof text, "%.1f s", ms / 1000.0);
    return text;
}

}  // namespace

bool PgResult::Ok() const
{
    if (failure_ || !result_) return false;
    const ExecStatusType status = PQresultStatus(result_.get());
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

std::string PgResult::Error() const
{
    if (failure_) return failure_->message;
    if (!result_) return "out of memory";
    return OneLine(PQresultErrorField(result_.get(), PG_DIAG_MESSAGE_PRIMARY) != nullptr
                       ? PQresultErrorField(result_.get(), PG_DIAG_MESSAGE_PRIMARY)
                       : PQresultErrorMessage(result_.get()));
}

std::string PgResult::SqlState() const
{
    if (failure_) return failure_->state;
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
    const int connect_ms = ConnectWaitMs(keys, values);
    keys.push_back(nullptr);
    values.push_back(nullptr);

    // Connected step by step, so that the program, not the library, decides
    // how long to wait and a stop can end the wait.
    std::unique_ptr<PgConnection> conn(
        new PgConnection(PQconnectStartParams(keys.data(), values.data(), 0), connect_ms));
    PGconn *raw = conn->conn_.get();
    if (raw == nullptr) return Error{"out of memory"};
    const auto deadline = Clock::now() + std::chrono::milliseconds(connect_ms);
    for (PostgresPollingStatusType step = PGRES_POLLING_WRITING; step != PGRES_POLLING_OK;) {
        if (step == PGRES_POLLING_FAILED || PQstatus(raw) == CONNECTION_BAD) return Error{OneLine(PQerrorMessage(raw))};
        if (auto why = conn->Await(step == PGRES_POLLING_READING ? POLLIN : POLLOUT, deadline)) return *why;
        step = PQconnectPoll(raw);
    }
    // Sending never blocks: a server that stops reading is waited for like
    // one that stops answering.
    if (PQsetnonblocking(raw, 1) != 0) return Error{OneLine(PQerrorMessage(raw))};
    // The server's notices ("already exists, skipping") are no business of
    // the operator's; errors come back as results.
    PQsetNoticeProcessor(
        raw, [](void *, const char *) {}, nullptr);
    // A timeout chosen by the location (options=-c ...) or the server stays.
    PgResult limit = conn->Exec("SELECT setting FROM pg_settings WHERE name = 'statement_timeout'");
    if (!limit.Ok() || limit.Rows() != 1) return Error{limit.Error()};
    long timeout_ms = std::strtol(limit.Text(0, 0).c_str(), nullptr, 10);
    if (timeout_ms <= 0) {
        PgResult set =
            conn->Exec("SELECT set_config('statement_timeout', $1, false)", {std::to_string(kStatementTimeoutMs)});
        if (!set.Ok()) return Error{set.Error()};
        timeout_ms = kStatementTimeoutMs;
    }
    conn->wait_ms_ = static_cast<int>(std::min<long>(timeout_ms, 24L * 3600 * 1000)) + kReportGraceMs;
    return conn;
}

PgResult PgConnection::Exec(const std::string &sql, const std::vector<Param> &params, const std::vector<Oid> &types)
{
    if (!conn_) return PgResult(Error{"the connection was dropped after an earlier wait"});
    PGconn *raw = conn_.get();
    const auto deadline = Clock::now() + std::chrono::milliseconds(wait_ms_);
    std::vector<const char *> values;
    values.reserve(params.size());
    for (const Param &p : params) values.push_back(p ? p->c_str() : nullptr);
    // The library keeps the reason of a failure on the connection; a result
    // carries it on.
    auto failed = [raw] { return PgResult(PQmakeEmptyPGresult(raw, PGRES_FATAL_ERROR)); };
    if (!PQsendQueryParams(raw, sql.c_str(), static_cast<int>(values.size()),
                           types.size() == params.size() ? types.data() : nullptr, values.data(), nullptr, nullptr, 0))
        return failed();
    for (int left = PQflush(raw); left != 0; left = PQflush(raw)) {
        if (left < 0) return failed();
        if (auto why = Await(POLLIN | POLLOUT, deadline)) return Abandon(*why);
        if (!PQconsumeInput(raw)) return failed();
    }
    PGresult *last = nullptr;
    for (;;) {
        while (PQisBusy(raw)) {
            if (auto why = Await(POLLIN, deadline)) {
                PQclear(last);
                return Abandon(*why);
            }
            // A lost connection: the next result says so.
            if (!PQconsumeInput(raw)) break;
        }
        PGresult *next = PQgetResult(raw);
        if (next == nullptr) break;
        PQclear(last);
        last = next;
    }
    return last != nullptr ? PgResult(last) : failed();
}

std::optional<Error> PgConnection::Await(short events, Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    switch (WaitFor(PQsocket(conn_.get()), events, static_cast<int>(std::max<long long>(left, 0)))) {
    case WaitEnd::Ready: return std::nullopt;
    case WaitEnd::Expired: return Error{"timeout expired: no answer from the server within " + Seconds(wait_ms_)};
    case WaitEnd::Stopped: return StoppedError();
    }
    return std::nullopt;
}

PgResult PgConnection::Abandon(Error why)
{
    // A statement left unanswered cannot be told from one still running;
    // closing the connection makes the server roll back whatever it had not
    // committed, once it runs again.
    conn_.reset();
    return PgResult(std::move(why));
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
