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
    .keep_rows =
        {
            // An open record may be written, and closed, once; a closed one
            // never changes again. What a run writes into its own record is
            // its closing and the image it is about to write.
            "CREATE FUNCTION macstamp_keep_closed_records() RETURNS trigger LANGUAGE plpgsql AS $body$"
            " BEGIN"
            " IF OLD.outcome IS NOT NULL THEN"
            "  RAISE EXCEPTION 'record % is closed: a closed record is never changed', OLD.id;"
            " END IF;"
            " IF (NEW.id, NEW.started_at, NEW.station, NEW.program_version, NEW.pci_location, NEW.vendor_id,"
            "     NEW.device_id, NEW.eeprom_words, NEW.template_path, NEW.mac, NEW.previous_image, NEW.blocked_by,"
            "     NEW.source, NEW.source_id)"
            "  IS DISTINCT FROM (OLD.id, OLD.started_at, OLD.station, OLD.program_version, OLD.pci_location,"
            "     OLD.vendor_id, OLD.device_id, OLD.eeprom_words, OLD.template_path, OLD.mac, OLD.previous_image,"
            "     OLD.blocked_by, OLD.source, OLD.source_id) THEN"
            "  RAISE EXCEPTION 'record %: only its closing and the image being written may be set', OLD.id;"
            " END IF;"
            " RETURN NEW;"
            " END $body$",
            "CREATE FUNCTION macstamp_keep_rows() RETURNS trigger LANGUAGE plpgsql AS $body$"
            " BEGIN"
            " RAISE EXCEPTION 'the ledger''s % rows are kept: % refused', TG_TABLE_NAME, TG_OP;"
            " END $body$",
            "CREATE TRIGGER records_closed_stay BEFORE UPDATE ON records"
            " FOR EACH ROW EXECUTE PROCEDURE macstamp_keep_closed_records()",
            "CREATE TRIGGER records_kept BEFORE DELETE ON records"
            " FOR EACH ROW EXECUTE PROCEDURE macstamp_keep_rows()",
            "CREATE TRIGGER records_not_emptied BEFORE TRUNCATE ON records"
            " FOR EACH STATEMENT EXECUTE PROCEDURE macstamp_keep_rows()",
            "CREATE TRIGGER releases_kept BEFORE UPDATE OR DELETE ON releases"
            " FOR EACH ROW EXECUTE PROCEDURE macstamp_keep_rows()",
            "CREATE TRIGGER releases_not_emptied BEFORE TRUNCATE ON releases"
            " FOR EACH STATEMENT EXECUTE PROCEDURE macstamp_keep_rows()",
            "CREATE TRIGGER record_macs_kept BEFORE UPDATE OR DELETE ON record_macs"
            " FOR EACH ROW EXECUTE PROCEDURE macstamp_keep_rows()",
            "CREATE TRIGGER record_macs_not_emptied BEFORE TRUNCATE ON record_macs"
            " FOR EACH STATEMENT EXECUTE PROCEDURE macstamp_keep_rows()",
            "CREATE TRIGGER release_records_kept BEFORE UPDATE OR DELETE ON release_records"
            " FOR EACH ROW EXECUTE PROCEDURE macstamp_keep_rows()",
            "CREATE TRIGGER release_records_not_emptied BEFORE TRUNCATE ON release_records"
            " FOR EACH STATEMENT EXECUTE PROCEDURE macstamp_keep_rows()",
            "CREATE TRIGGER clashes_kept BEFORE UPDATE OR DELETE ON clashes"
            " FOR EACH ROW EXECUTE PROCEDURE macstamp_keep_rows()",
            "CREATE TRIGGER clashes_not_emptied BEFORE TRUNCATE ON clashes"
            " FOR EACH STATEMENT EXECUTE PROCEDURE macstamp_keep_rows()",
            "CREATE TRIGGER ledger_identity_kept BEFORE UPDATE OR DELETE ON ledger_identity"
            " FOR EACH ROW EXECUTE PROCEDURE macstamp_keep_rows()",
            "CREATE TRIGGER ledger_identity_not_emptied BEFORE TRUNCATE ON ledger_identity"
            " FOR EACH STATEMENT EXECUTE PROCEDURE macstamp_keep_rows()",
        },
    // The counts are kept with the owner's rights, whoever closes the record:
    // a station needs no right to write them, and so cannot make them up.
    .count_rules =
        {
            "CREATE FUNCTION macstamp_count_closed() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER"
            " SET search_path FROM CURRENT AS $body$ BEGIN @CLOSED@ RETURN NULL; END $body$",
            "CREATE FUNCTION macstamp_count_address() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER"
            " SET search_path FROM CURRENT AS $body$ BEGIN @ADDRESS@ RETURN NULL; END $body$",
            "CREATE TRIGGER record_macs_counted AFTER INSERT ON record_macs FOR EACH ROW"
            " EXECUTE PROCEDURE macstamp_count_address()",
            "CREATE TRIGGER records_counted_new AFTER INSERT ON records FOR EACH ROW WHEN (NEW.outcome IS NOT NULL)"
            " EXECUTE PROCEDURE macstamp_count_closed()",
            "CREATE TRIGGER records_counted_closed AFTER UPDATE OF outcome ON records FOR EACH ROW"
            " WHEN (OLD.outcome IS NULL AND NEW.outcome IS NOT NULL) EXECUTE PROCEDURE macstamp_count_closed()",
        },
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
