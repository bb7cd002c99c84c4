// A database of the benchmark's own on a PostgreSQL server, made as a ledger
// and filled by the caller; dropped with the object.
#pragma once
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "ledger/postgresql/pg_connection.h"

namespace perf {

// The variable that names the server: a database there from which the
// benchmark may create (and afterwards drop) databases of its own.
inline const char *const kPgServerVariable = "MACSTAMP_BENCH_POSTGRESQL";

class PgDatabase {
public:
    // A new ledger in a database named after this process and suffix; on
    // failure the state is failed and location() is empty.
    PgDatabase(benchmark::State &state, const std::string &server, const std::string &suffix);
    ~PgDatabase();
    PgDatabase(const PgDatabase &) = delete;
    PgDatabase &operator=(const PgDatabase &) = delete;

    // Runs each statement on the new ledger, then ANALYZE; false, with the
    // state failed, at the first that fails.
    bool Fill(benchmark::State &state, const std::vector<std::string> &statements,
              const std::vector<std::string> &params = {});
    const std::string &location() const { return location_; }

private:
    std::unique_ptr<ledger::pg::PgConnection> admin_;
    std::string name_;
    std::string location_;
};

}  // namespace perf
