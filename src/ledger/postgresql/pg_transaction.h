// One transaction on a PostgreSQL connection, rolled back unless committed.
#pragma once
#include <string>

#include "ledger/postgresql/pg_connection.h"
#include "ledger/result.h"

namespace ledger::pg {

enum class Isolation { ReadCommitted, Serializable };

class PgTransaction {
public:
    static Result<PgTransaction> Begin(PgConnection &conn, Isolation isolation);

    PgTransaction(PgTransaction &&other) noexcept : conn_(other.conn_) { other.conn_ = nullptr; }
    PgTransaction &operator=(PgTransaction &&) = delete;
    PgTransaction(const PgTransaction &) = delete;
    ~PgTransaction();

    // Failure carries the SQLSTATE, so that a serialization failure is retried.
    Status Commit(std::string *sql_state = nullptr);

private:
    explicit PgTransaction(PgConnection &conn) : conn_(&conn) {}
    PgConnection *conn_;
};

}  // namespace ledger::pg
