#include "ledger/postgresql/pg_transaction.h"

namespace ledger::pg {

Result<PgTransaction> PgTransaction::Begin(PgConnection &conn, Isolation isolation)
{
    PgResult begun = conn.Exec(isolation == Isolation::Serializable ? "BEGIN ISOLATION LEVEL SERIALIZABLE" : "BEGIN");
    if (!begun.Ok()) return Error{begun.Error()};
    return PgTransaction(conn);
}

PgTransaction::~PgTransaction()
{
    // A lost connection has no transaction left to end.
    if (conn_ != nullptr && !conn_->Lost()) conn_->Exec("ROLLBACK");
}

Status PgTransaction::Commit(std::string *sql_state)
{
    PgResult done = conn_->Exec("COMMIT");
    // COMMIT of a failed transaction reports success and rolls back; it only
    // happens when a statement error was ignored, which is a fault here.
    const bool rolled_back = done.Ok() && done.CommandTag() == "ROLLBACK";
    conn_ = nullptr;
    if (done.Ok() && !rolled_back) return Ok();
    if (sql_state != nullptr) *sql_state = done.SqlState();
    return Error{rolled_back ? "the transaction was rolled back" : done.Error()};
}

}  // namespace ledger::pg
