// The ledger's PostgreSQL adapter: one server shared by every station of a
// line. Check and reservation run as one serializable transaction; the loser
// of a race is run again and then sees the winner's record.
#pragma once
#include <memory>

#include "ledger/executor.h"
#include "ledger/postgresql/pg_connection.h"

namespace ledger::pg {

class PgExecutor final : public Executor {
public:
    explicit PgExecutor(std::unique_ptr<PgConnection> conn) : conn_(std::move(conn)) {}

    const Dialect &dialect() const override;

protected:
    Result<Rows> RunNative(const std::string &sql, const std::vector<Value> &params) override;
    Status Commit() override;
    void Rollback() override;

private:
    // The message of a failure, naming a lost connection as such.
    Error Failure(const PgResult &result) const;

    std::unique_ptr<PgConnection> conn_;
};

}  // namespace ledger::pg
