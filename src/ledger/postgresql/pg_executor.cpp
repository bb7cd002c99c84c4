#include "ledger/postgresql/pg_executor.h"

namespace ledger::pg {

namespace {

// Eight stations racing for one address settle in a few rounds; past twelve
// the server is in trouble and the run had better say so. Migrations run as
// read committed under an advisory lock, so that stations starting together
// do not create the same tables at once.
const Dialect kDialect{
    .placeholder = '$',
    .id_type = "BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY",
    .narrow_integer = true,
    .begin = "BEGIN ISOLATION LEVEL SERIALIZABLE",
    .begin_schema = "BEGIN",
    .schema_lock = "SELECT pg_advisory_xact_lock(7142245389563072880)",
    .table_exists = "SELECT CASE WHEN to_regclass(?1) IS NULL THEN 0 ELSE 1 END",
    .retry_states = {"40001", "40P01"},  // serialization failure, deadlock
    .attempts = 12,
};

}  // namespace

const Dialect &PgExecutor::dialect() const { return kDialect; }

Error PgExecutor::Failure(const PgResult &r) const
{
    if (!r.Dropped() && conn_->Lost()) return Error{"connection to the server lost: " + r.Error(), r.SqlState()};
    return Error{r.Error(), r.SqlState()};
}

Result<Rows> PgExecutor::RunNative(const std::string &sql, const std::vector<Value> &params)
{
    std::vector<Param> values;
    std::vector<Oid> types;
    for (const Value &v : params) {
        values.push_back(v.IsNull() ? Param{} : Param{v.Text()});
        types.push_back(v.type() == Value::Type::Int ? kInt8Type : kTextType);
    }
    PgResult r = conn_->Exec(sql, values, types);
    if (!r.Ok()) return Failure(r);
    Rows rows;
    rows.reserve(static_cast<size_t>(r.Rows()));
    const int columns = r.Columns();
    for (int i = 0; i < r.Rows(); ++i) {
        std::vector<std::optional<std::string>> cells;
        cells.reserve(static_cast<size_t>(columns));
        for (int c = 0; c < columns; ++c) cells.push_back(r.Optional(i, c));
        rows.emplace_back(std::move(cells));
    }
    return rows;
}

Status PgExecutor::Commit()
{
    PgResult done = conn_->Exec("COMMIT");
    if (!done.Ok()) return Failure(done);
    // COMMIT of a failed transaction reports success and rolls back; it only
    // happens when a statement error was ignored, which is a fault here.
    if (done.CommandTag() == "ROLLBACK") return Error{"the transaction was rolled back"};
    return Ok();
}

void PgExecutor::Rollback()
{
    // A lost connection has no transaction left to end.
    if (!conn_->Lost()) conn_->Exec("ROLLBACK");
}

}  // namespace ledger::pg
