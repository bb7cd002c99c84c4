/*
 * Keeps the ledger's records and releases in one SQLite file, with a method for each thing a run
 * or the tool asks of it. Methods that write begin a Transaction on the shared db_, do their
 * checks and changes inside it and commit last, so an early return on an error commits nothing. A
 * record with a NULL outcome is an open reservation; Insert makes it and Close or CloseLeftOpen
 * ends it, once. Whether an address is taken is stored nowhere: HolderOf works it out from records
 * and releases each time. The tables must exist before the other methods can work, which is what
 * Migrate sees to and CheckSchema checks.
 */
#include "ledger/sqlite/sqlite_ledger.h"

#include <string>

#include "ledger/import.h"
#include "ledger/reservation.h"
#include "ledger/schema.h"
#include "ledger/text.h"

namespace ledger::sqlite {

namespace {

// RecordOfRow reads these columns by position, so their order is a contract: id is 0, mac 10,
// outcome 13, exit_status 17. A column put in the middle shifts the ones after it, and the numbers
// there must change with it.
#define RECORD_COLUMNS                                                                                                 \
    "id, started_at, station, program_version, pci_location, vendor_id, device_id, eeprom_words, "                     \
    "template_path, previous_image, mac, blocked_by, ended_at, outcome, word_reached, "                                \
    "template_sha256, written_image, exit_status"

// A record that puts the address on a board: landed (words 0 to 2 written) or
// still an open reservation, and not covered by a release since.
#define HOLDING_RECORD                                                                                                 \
    "r.mac = ?1 AND (r.outcome IS NULL OR r.word_reached >= 3)"                                                        \
    " AND NOT EXISTS (SELECT 1 FROM releases x WHERE x.mac = r.mac AND x.through_record >= r.id)"

// Expects a row selected with RECORD_COLUMNS. The two columns whose NULL carries meaning are
// tested first: blocked_by (11) stays unset, and outcome (13) decides whether the record has a
// closing at all.
Record RecordOfRow(const Statement &row)
{
    Record r;
    r.id = row.Int(0);
    r.facts.started_at = row.Text(1);
    r.facts.station = row.Text(2);
    r.facts.program_version = row.Text(3);
    r.facts.pci_location = row.Text(4);
    r.facts.vendor_id = static_cast<uint16_t>(row.Int(5));
    r.facts.device_id = static_cast<uint16_t>(row.Int(6));
    r.facts.eeprom_words = static_cast<uint16_t>(row.Int(7));
    r.facts.template_path = row.Text(8);
    r.facts.previous_image = row.Text(9);
    r.mac = row.Text(10);
    if (!row.IsNull(11)) r.blocked_by = row.Int(11);
    if (!row.IsNull(13)) {
        Closing c;
        c.ended_at = row.Text(12);
        // An outcome name this program does not know is read as Refused, so one such row does not
        // make a whole listing fail.
        c.outcome = OutcomeFromName(row.Text(13)).value_or(Outcome::Refused);
        c.word_reached = static_cast<uint16_t>(row.Int(14));
        c.template_sha256 = row.Text(15);
        c.written_image = row.Text(16);
        c.exit_status = static_cast<int>(row.Int(17));
        r.closing = c;
    }
    return r;
}

// Every row of a statement, each made into a T by of_row.
template <class T, class OfRow>
Result<std::vector<T>> Collect(Statement &stmt, OfRow of_row)
{
    // An error in the middle drops the rows gathered so far; the caller gets all of them or the
    // error. Returning normally also means the statement has been stepped to its end, which
    // CloseLeftOpen needs before it commits.
    std::vector<T> out;
    for (;;) {
        Result<bool> row = stmt.Step();
        if (!row) return row.error();
        if (!*row) return out;
        out.push_back(of_row(stmt));
    }
}

Result<std::vector<Record>> CollectRecords(Statement &stmt) { return Collect<Record>(stmt, RecordOfRow); }

}  // namespace

// Brings the tables up to the newest version known here, in one transaction. WAL comes first
// because SQLite cannot change the journal mode inside a transaction. With version 2 in the file
// and 4 known, migrations 3 and 4 run and 1 and 2 are skipped; a file already at 4 is left at 4.
Status SqliteLedger::Migrate()
{
    // WAL lets the tool read while a run writes.
    if (Status wal = db_.UseWal(); !wal) return wal;

    Result<Transaction> tx = Transaction::Begin(db_);
    if (!tx) return tx.error();
    if (Status made = db_.Exec(kMigrationsTable); !made) return made;
    // Read after Begin, so that the version found and the migrations chosen by it belong to the
    // same transaction.
    Result<int64_t> have = SchemaVersion();
    if (!have) return have.error();
    // The last entry stands for the newest version, so the list must not be empty and must be kept
    // in ascending order.
    const int known = Migrations().back().version;
    if (*have > known)
        return Error{"schema version " + std::to_string(*have) + " is newer than this program knows (" +
                     std::to_string(known) + ")"};

    for (const Migration &m : Migrations()) {
        if (m.version <= *have) continue;
        for (const std::string &sql : StatementsFor(m, {"INTEGER PRIMARY KEY", false}))
            if (Status done = db_.Exec(sql); !done) return done;
        // The version is noted in the same transaction as its tables; a file can therefore not end
        // up with the tables of a migration but without its mark, which would make the next start
        // run it again.
        Result<Statement> mark = db_.Prepare("INSERT INTO schema_migrations (version, applied_at) VALUES (?1, ?2)");
        if (!mark) return mark.error();
        if (Status done = mark->Bind(1, int64_t{m.version}).Bind(2, UtcNow()).Run(); !done) return done;
    }
    return tx->Commit();
}

// A missing schema_migrations table already fails in Prepare, hence the "not a ledger" answer
// there. An empty table gives 0 through COALESCE, so Migrate starts with the first migration. An
// aggregate without GROUP BY gives one row even over no rows, which is why the row itself is not
// tested.
Result<int64_t> SqliteLedger::SchemaVersion()
{
    Result<Statement> q = db_.Prepare("SELECT COALESCE(MAX(version), 0) FROM schema_migrations");
    if (!q) return Error{"not a ledger (" + q.error().message + ")"};
    Result<bool> row = q->Step();
    if (!row) return row.error();
    return q->Int(0);
}

// Stricter than Migrate: an older schema is refused as well as a newer one, since nothing is
// changed here to bring it up to date.
Status SqliteLedger::CheckSchema()
{
    Result<int64_t> have = SchemaVersion();
    if (!have) return have.error();
    if (*have != Migrations().back().version)
        return Error{"schema version " + std::to_string(*have) + ", this program reads version " +
                     std::to_string(Migrations().back().version)};
    return Ok();
}

// Finds the newest record that still keeps the address on a board. A closed record with
// word_reached 3 holds it, one with 2 does not, and an open one holds it whatever was written. A
// release through record 12 covers 12 and those before it, while a later record 13 holds the
// address again. No holder is an empty optional, not an error.
Result<std::optional<Record>> SqliteLedger::HolderOf(const std::string &mac)
{
    Result<Statement> q =
        db_.Prepare("SELECT " RECORD_COLUMNS " FROM records r WHERE " HOLDING_RECORD " ORDER BY r.id DESC LIMIT 1");
    if (!q) return q.error();
    q->Bind(1, mac);
    Result<bool> row = q->Step();
    if (!row) return row.error();
    if (!*row) return std::optional<Record>{};
    return std::optional<Record>{RecordOfRow(*q)};
}

// Adds one record and returns the id SQLite gave it. It begins no transaction of its own: callers
// hold one, so that the insert stands or falls with the checks made before it. Without c the
// record is open; without origin it counts as made here and not copied from another ledger.
Result<int64_t> SqliteLedger::Insert(const RunFacts &f, const std::string &mac, const Closing *c,
                                     std::optional<int64_t> blocked_by, const Origin *origin)
{
    Result<Statement> ins =
        db_.Prepare("INSERT INTO records (started_at, station, program_version, pci_location, vendor_id, device_id,"
                    " eeprom_words, template_path, previous_image, mac, blocked_by, ended_at, outcome, word_reached,"
                    " template_sha256, written_image, exit_status, source, source_id)"
                    " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19)"
                    " RETURNING id");
    if (!ins) return ins.error();
    ins->Bind(1, f.started_at).Bind(2, f.station).Bind(3, f.program_version).Bind(4, f.pci_location);
    ins->Bind(5, int64_t{f.vendor_id}).Bind(6, int64_t{f.device_id}).Bind(7, int64_t{f.eeprom_words});
    ins->Bind(8, f.template_path).Bind(9, f.previous_image).BindOptional(10, mac);
    if (blocked_by)
        ins->Bind(11, *blocked_by);
    else
        ins->BindNull(11);
    if (c != nullptr) {
        ins->Bind(12, c->ended_at).Bind(13, std::string(OutcomeName(c->outcome)));
        ins->Bind(14, int64_t{c->word_reached}).BindOptional(15, c->template_sha256);
        ins->BindOptional(16, c->written_image);
        // A refusal is one step of a run, not its end: it has no exit status.
        if (c->outcome == Outcome::Refused)
            ins->BindNull(17);
        else
            ins->Bind(17, int64_t{c->exit_status});
    } else {
        // Parameters 12 to 17 are the closing columns and stay NULL together. The NULL outcome
        // (13) is what HolderOf, Close and CloseLeftOpen recognise an open record by.
        for (int i = 12; i <= 17; ++i) ins->BindNull(i);
    }
    if (origin != nullptr)
        ins->Bind(18, origin->source).Bind(19, origin->source_id);
    else
        ins->BindNull(18).BindNull(19);
    Result<bool> row = ins->Step();
    if (!row) return row.error();
    if (!*row) return Error{"the new record got no id"};
    const int64_t id = ins->Int(0);
    // The first Step gave the RETURNING row; this one runs the statement to its end, so an error
    // that comes only then is still reported.
    if (Result<bool> done = ins->Step(); !done) return done.error();
    return id;
}

// DecideReservation makes the decision and reaches the database only through the two functions
// given here. Both use db_ and so run inside tx, which keeps the look for a holder and the insert
// that depends on it together. Any result that is not an error is committed, whatever was decided,
// so the records inserted on the way are kept.
Result<Reservation> SqliteLedger::Reserve(const RunFacts &facts, const std::string &mac, const std::string &held_mac)
{
    Result<Transaction> tx = Transaction::Begin(db_);
    if (!tx) return tx.error();

    Result<Reservation> out = DecideReservation(
        facts, mac, held_mac, [this](const std::string &m) { return HolderOf(m); },
        [this](const RunFacts &f, const std::string &m, const Closing *c, std::optional<int64_t> b) {
            return Insert(f, m, c, b);
        });
    if (!out) return out;
    if (Status done = tx->Commit(); !done) return done.error();
    return out;
}

// The condition on outcome lets a record be closed only once: a second Close matches no row and
// leaves the first closing as it was.
Status SqliteLedger::Close(int64_t record_id, const Closing &c)
{
    Result<Transaction> tx = Transaction::Begin(db_);
    if (!tx) return tx.error();
    Result<Statement> upd =
        db_.Prepare("UPDATE records SET ended_at = ?1, outcome = ?2, word_reached = ?3, template_sha256 = ?4,"
                    " written_image = ?5, exit_status = ?6 WHERE id = ?7 AND outcome IS NULL");
    if (!upd) return upd.error();
    upd->Bind(1, c.ended_at).Bind(2, std::string(OutcomeName(c.outcome))).Bind(3, int64_t{c.word_reached});
    upd->BindOptional(4, c.template_sha256).BindOptional(5, c.written_image);
    upd->Bind(6, int64_t{c.exit_status}).Bind(7, record_id);
    if (Status done = upd->Run(); !done) return done;
    // Zero changes means that the id is unknown or the record already closed. SQLite counts here
    // only the rows of the latest statement, so no other write may come between the update and
    // this line.
    if (sqlite3_changes(db_.get()) != 1) return Error{"record " + std::to_string(record_id) + " is not open"};
    return tx->Commit();
}

// Closes every open record that matches the address, the station and the PCI location together,
// all with the same closing. Finding none is no error, unlike in Close: the list is then empty.
// SQLite promises no order for the ids that RETURNING gives.
Result<std::vector<int64_t>> SqliteLedger::CloseLeftOpen(const RunFacts &f, const std::string &held_mac,
                                                         const Closing &c)
{
    Result<Transaction> tx = Transaction::Begin(db_);
    if (!tx) return tx.error();
    Result<Statement> upd =
        db_.Prepare("UPDATE records SET ended_at = ?1, outcome = ?2, word_reached = ?3, template_sha256 = ?4,"
                    " written_image = ?5, exit_status = ?6"
                    " WHERE outcome IS NULL AND mac = ?7 AND station = ?8 AND pci_location = ?9 RETURNING id");
    if (!upd) return upd.error();
    upd->Bind(1, c.ended_at).Bind(2, std::string(OutcomeName(c.outcome))).Bind(3, int64_t{c.word_reached});
    upd->BindOptional(4, c.template_sha256).BindOptional(5, c.written_image).Bind(6, int64_t{c.exit_status});
    upd->Bind(7, held_mac).Bind(8, f.station).Bind(9, f.pci_location);
    Result<std::vector<int64_t>> ids = Collect<int64_t>(*upd, [](const Statement &r) { return r.Int(0); });
    if (!ids) return ids;
    if (Status done = tx->Commit(); !done) return done.error();
    return ids;
}

// The record is inserted already closed, with no address and no blocking record. It is never open,
// so a later Close on its id is refused.
Result<int64_t> SqliteLedger::Note(const RunFacts &facts, const Closing &closing)
{
    Result<Transaction> tx = Transaction::Begin(db_);
    if (!tx) return tx.error();
    Result<int64_t> id = Insert(facts, "", &closing, std::nullopt);
    if (!id) return id;
    if (Status done = tx->Commit(); !done) return done.error();
    return id;
}

// One statement serves every combination of filters: a parameter bound as NULL switches its
// condition off, and ?5 does the same with 0. Asking for open records and an outcome at once finds
// nothing, since an open record has none. Times are compared as text, so since must be written in
// the form of the stored ones.
Result<std::vector<Record>> SqliteLedger::List(const ListFilter &filter)
{
    Result<Statement> q = db_.Prepare("SELECT " RECORD_COLUMNS " FROM records"
                                      " WHERE (?1 IS NULL OR mac = ?1) AND (?2 IS NULL OR station = ?2)"
                                      " AND (?3 IS NULL OR started_at >= ?3) AND (?4 IS NULL OR outcome = ?4)"
                                      " AND (?5 = 0 OR outcome IS NULL) ORDER BY id");
    if (!q) return q.error();
    q->BindOptional(1, filter.mac).BindOptional(2, filter.station).BindOptional(3, filter.since);
    if (filter.outcome)
        q->Bind(4, std::string(OutcomeName(*filter.outcome)));
    else
        q->BindNull(4);
    q->Bind(5, int64_t{filter.open_only ? 1 : 0});
    return CollectRecords(*q);
}

// The id is the primary key, so there is at most one row and the first is the whole answer.
Result<std::optional<Record>> SqliteLedger::Find(int64_t record_id)
{
    Result<Statement> q = db_.Prepare("SELECT " RECORD_COLUMNS " FROM records WHERE id = ?1");
    if (!q) return q.error();
    q->Bind(1, record_id);
    Result<std::vector<Record>> rows = CollectRecords(*q);
    if (!rows) return rows.error();
    if (rows->empty()) return std::optional<Record>{};
    return std::optional<Record>{rows->front()};
}

// Looks up the holder and writes the release in one transaction, so the record named is the one
// holding the address at that moment. An address without a holder is an error and adds no row.
Result<Release> SqliteLedger::ReleaseAddress(const std::string &mac, const std::string &station,
                                             const std::string &reason, const std::string &at)
{
    Result<Transaction> tx = Transaction::Begin(db_);
    if (!tx) return tx.error();
    Result<std::optional<Record>> holder = HolderOf(mac);
    if (!holder) return holder.error();
    if (!holder.value()) return Error{mac + " is on no board in the ledger; nothing released"};

    // HolderOf gives the newest holder, so the release covers the older ones too: with records 4
    // and 9 both holding, it goes through 9 and frees the address from both, while a record 10
    // would hold it again. The id is 0 until the insert returns the real one.
    Release rel{0, at, station, mac, reason, holder.value()->id};
    Result<Statement> ins = db_.Prepare("INSERT INTO releases (released_at, station, mac, reason, through_record)"
                                        " VALUES (?1, ?2, ?3, ?4, ?5) RETURNING id");
    if (!ins) return ins.error();
    ins->Bind(1, at).Bind(2, station).Bind(3, mac).Bind(4, reason).Bind(5, rel.through_record);
    Result<bool> row = ins->Step();
    if (!row) return row.error();
    rel.id = ins->Int(0);
    // The statement is still in scope at the commit below, and SQLite refuses to commit while a
    // writing statement is unfinished; this Step finishes it.
    if (Result<bool> done = ins->Step(); !done) return done.error();
    if (Status done = tx->Commit(); !done) return done.error();
    return rel;
}

// The columns are selected in the order of Release's fields, which the braces below fill by
// position. A NULL parameter lists the releases of all addresses.
Result<std::vector<Release>> SqliteLedger::Releases(const std::string &mac)
{
    Result<Statement> q = db_.Prepare("SELECT id, released_at, station, mac, reason, through_record FROM releases"
                                      " WHERE (?1 IS NULL OR mac = ?1) ORDER BY id");
    if (!q) return q.error();
    q->BindOptional(1, mac);
    return Collect<Release>(
        *q, [](const Statement &r) { return Release{r.Int(0), r.Text(1), r.Text(2), r.Text(3), r.Text(4), r.Int(5)}; });
}

// Groups by the first ten characters of the start time, so "2024-05-01T08:30:00Z" counts under
// "2024-05-01". An open record adds to none of the three sums but still makes its group appear, so
// a station with only open records that day gets a row of zeros. An outcome name missing from the
// lists is likewise counted nowhere.
Result<std::vector<DayStats>> SqliteLedger::Stats(const std::string &since)
{
    Result<Statement> q = db_.Prepare(
        "SELECT substr(started_at, 1, 10) AS day, station,"
        " SUM(CASE WHEN outcome = 'programmed' THEN 1 ELSE 0 END),"
        " SUM(CASE WHEN outcome IN ('write_failed', 'verify_failed', 'interrupted', 'file_error') THEN 1 ELSE 0 END),"
        " SUM(CASE WHEN outcome = 'refused' THEN 1 ELSE 0 END)"
        " FROM records WHERE (?1 IS NULL OR started_at >= ?1) GROUP BY day, station ORDER BY day, station");
    if (!q) return q.error();
    q->BindOptional(1, since);
    return Collect<DayStats>(*q, [](const Statement &r) {
        return DayStats{r.Text(0), r.Text(1), r.Int(2), r.Int(3), r.Int(4)};
    });
}

// Gives ImportRows three functions to work with and runs it in a single transaction: the copy is
// committed whole, or an error returns before anything is.
Result<CopyCount> SqliteLedger::Import(const std::string &source, const std::vector<Record> &records,
                                       const std::vector<Release> &releases)
{
    Result<Transaction> tx = Transaction::Begin(db_);
    if (!tx) return tx.error();
    ImportSteps steps;
    // Answers with the id a copied row has in this ledger, found by its source and its id there;
    // an empty optional means it has not been copied. Any table name but "records" is looked up in
    // releases.
    steps.copied = [this](const char *table, const Origin &o) -> Result<std::optional<int64_t>> {
        Result<Statement> q = db_.Prepare(std::string(table) == "records"
                                              ? "SELECT id FROM records WHERE source = ?1 AND source_id = ?2"
                                              : "SELECT id FROM releases WHERE source = ?1 AND source_id = ?2");
        if (!q) return q.error();
        q->Bind(1, o.source).Bind(2, o.source_id);
        Result<bool> row = q->Step();
        if (!row) return row.error();
        if (!*row) return std::optional<int64_t>{};
        return std::optional<int64_t>{q->Int(0)};
    };
    // The record gets a new id here, so the numbers it carries from its own ledger do not fit. The
    // blocking record therefore comes as a parameter, and r.id and r.blocked_by are not used.
    steps.insert_record = [this](const Record &r, std::optional<int64_t> blocked_by, const Origin &o) {
        return Insert(r.facts, r.mac, r.closing ? &*r.closing : nullptr, blocked_by, &o);
    };
    // As with records, through is given as an id of this ledger and takes the place of
    // rel.through_record. HolderOf compares it with the ids here, so the old number could cover
    // the wrong records.
    steps.insert_release = [this](const Release &rel, int64_t through, const Origin &o) -> Result<int64_t> {
        Result<Statement> ins =
            db_.Prepare("INSERT INTO releases (released_at, station, mac, reason, through_record, source, source_id)"
                        " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) RETURNING id");
        if (!ins) return ins.error();
        ins->Bind(1, rel.released_at).Bind(2, rel.station).Bind(3, rel.mac).Bind(4, rel.reason);
        ins->Bind(5, through).Bind(6, o.source).Bind(7, o.source_id);
        Result<bool> row = ins->Step();
        if (!row) return row.error();
        const int64_t id = ins->Int(0);
        if (Result<bool> done = ins->Step(); !done) return done.error();
        return id;
    };
    Result<CopyCount> count = ImportRows(steps, source, records, releases);
    if (!count) return count;
    if (Status done = tx->Commit(); !done) return done.error();
    return count;
}

}  // namespace ledger::sqlite
