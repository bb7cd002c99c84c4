#include "pg_database.h"

#include <unistd.h>

#include "harness.h"
#include "ledger/ledger.h"

namespace perf {

namespace {

using ledger::pg::PgConnection;

// The location of a database on the same server; for a URI with a path and
// for one without.
std::string WithDatabase(const std::string &server, const std::string &name)
{
    const size_t authority = server.find("://") + 3;
    const size_t query = server.find('?', authority);
    const size_t slash = server.find('/', authority);
    const size_t path_end = query == std::string::npos ? server.size() : query;
    const size_t path = slash != std::string::npos && slash < path_end ? slash : path_end;
    return server.substr(0, path) + "/" + name + server.substr(path_end);
}

}  // namespace

PgDatabase::PgDatabase(benchmark::State &state, const std::string &server, const std::string &suffix)
{
    auto admin = PgConnection::Open(server);
    if (!admin) {
        perf::fail(state, admin.error().message);
        return;
    }
    admin_ = std::move(admin.value());
    // A name made here from digits and the caller's word: it cannot be a
    // bound parameter.
    name_ = "macstamp_bench_" + std::to_string(getpid()) + "_" + suffix;
    admin_->Exec("DROP DATABASE IF EXISTS " + name_);
    if (auto made = admin_->Exec("CREATE DATABASE " + name_); !made.Ok()) {
        perf::fail(state, made.Error());
        name_.clear();
        return;
    }
    const std::string location = WithDatabase(server, name_);
    if (auto opened = ledger::OpenLedger(location, ledger::OpenMode::Create); !opened) {
        perf::fail(state, opened.error().message);
        return;
    }
    location_ = location;
}

PgDatabase::~PgDatabase()
{
    if (admin_ && !name_.empty()) admin_->Exec("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
}

bool PgDatabase::Fill(benchmark::State &state, const std::vector<std::string> &statements,
                      const std::vector<std::string> &params)
{
    // Filling a line's worth of records takes longer than a station's
    // statement may.
    auto conn = PgConnection::Open(location_ + (location_.find('?') == std::string::npos ? "?" : "&") +
                                   "options=-c%20statement_timeout%3D600000");
    if (!conn) {
        perf::fail(state, conn.error().message);
        return false;
    }
    std::vector<ledger::pg::Param> values(params.begin(), params.end());
    for (const std::string &sql : statements) {
        auto done =
            conn.value()->Exec(sql, sql.find("$1") != std::string::npos ? values : std::vector<ledger::pg::Param>{});
        if (!done.Ok()) {
            perf::fail(state, done.Error());
            return false;
        }
    }
    conn.value()->Exec("ANALYZE");
    return true;
}

}  // namespace perf
