// The ledger's own host time per programming run on a PostgreSQL server,
// next to BM_LedgerPerRun on SQLite: connect, check the schema and the
// rights, reserve a new address against every record, close the record.
// Runs only when MACSTAMP_BENCH_POSTGRESQL names a server's database the
// benchmark may create databases from (docs/performance.md).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "harness.h"
#include "ledger/ledger.h"
#include "ledger/postgresql/pg_connection.h"
#include "ledger_runs.h"

namespace {

using ledger::pg::PgConnection;

const char *const kServerVariable = "MACSTAMP_BENCH_POSTGRESQL";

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

// A fresh database holding `records` landed boards; dropped with the object.
class FilledDatabase {
public:
    FilledDatabase(benchmark::State &state, const std::string &server, int64_t records)
    {
        auto admin = PgConnection::Open(server);
        if (!admin) {
            perf::fail(state, admin.error().message);
            return;
        }
        admin_ = std::move(admin.value());
        name_ = "macstamp_bench_" + std::to_string(getpid());
        // A name made here from digits only: it cannot be a bound parameter.
        admin_->Exec("DROP DATABASE IF EXISTS " + name_);
        if (auto made = admin_->Exec("CREATE DATABASE " + name_); !made.Ok()) {
            perf::fail(state, made.Error());
            name_.clear();
            return;
        }
        location_ = WithDatabase(server, name_);
        if (auto opened = ledger::OpenLedger(location_, ledger::OpenMode::Create); !opened) {
            perf::fail(state, opened.error().message);
            return;
        }
        auto conn = PgConnection::Open(location_);
        if (!conn) {
            perf::fail(state, conn.error().message);
            return;
        }
        auto filled = conn.value()->Exec(
            "INSERT INTO records (started_at, ended_at, station, program_version, pci_location, vendor_id,"
            " device_id, eeprom_words, template_path, previous_image, mac, outcome, word_reached, exit_status)"
            " SELECT '2026-12-16T08:00:00Z', '2026-12-16T08:00:01Z', 'bench-1', 'V0.8', '00:03.0', 32902, 4649,"
            " 64, '/bench/82559-64.eep', '', '02:00:' || concat_ws(':',"
            " upper(lpad(to_hex((i >> 24) & 255), 2, '0')), upper(lpad(to_hex((i >> 16) & 255), 2, '0')),"
            " upper(lpad(to_hex((i >> 8) & 255), 2, '0')), upper(lpad(to_hex(i & 255), 2, '0'))),"
            " 'programmed', 64, 0"
            " FROM generate_series(1, $1::bigint) AS i",
            {std::to_string(records)});
        if (!filled.Ok()) perf::fail(state, filled.Error());
        conn.value()->Exec("ANALYZE");
    }
    ~FilledDatabase()
    {
        if (admin_ && !name_.empty()) admin_->Exec("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
    }
    const std::string &location() const { return location_; }

private:
    std::unique_ptr<PgConnection> admin_;
    std::string name_;
    std::string location_;
};

void BM_PgLedgerPerRun(benchmark::State &state, const std::string &server)
{
    FilledDatabase db(state, server, state.range(0));
    if (db.location().empty()) return;
    perf::LedgerRuns(state, db.location());
}

const bool kRegistered = [] {
    const char *server = std::getenv(kServerVariable);
    if (server == nullptr || *server == '\0') return false;
    benchmark::RegisterBenchmark("BM_PgLedgerPerRun", BM_PgLedgerPerRun, std::string(server))
        ->ArgName("records")
        ->Arg(0)
        ->Arg(100000)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace
