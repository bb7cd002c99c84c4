/*
 * Stores runs, address reservations and releases as rows on a PostgreSQL server and turns rows
 * back into the ledger's types. A method that writes hands a lambda to Serializable, which opens a
 * transaction, calls it, commits, and starts over when stations conflict. The lambda's statements
 * go through Run, which leaves the SQLSTATE in last_state_, where Serializable looks when the
 * lambda fails. Plain queries use Run without opening a transaction. The tables have to exist
 * first: Migrate creates or upgrades them, while CheckSchema only verifies them and makes the
 * session read-only.
 */
#include "ledger/postgresql/pg_ledger.h"

#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "ledger/import.h"
#include "ledger/reservation.h"
#include "ledger/schema.h"
#include "ledger/text.h"

namespace ledger::pg {

namespace {

// RecordOfRow reads these columns by position, from 0 for r.id to 17 for r.exit_status, so a
// change of order here needs the same change there. The query has to name the records table r.
constexpr const char *kRecordColumns =
    "r.id, r.started_at, r.station, r.program_version, r.pci_location, r.vendor_id, r.device_id,"
    " r.eeprom_words, r.template_path, r.previous_image, r.mac, r.blocked_by, r.ended_at, r.outcome,"
    " r.word_reached, r.template_sha256, r.written_image, r.exit_status";

// A record that puts the address on a board: landed (words 0 to 2 written)
// or still an open reservation, and not covered by a release since.
constexpr const char *kHoldingRecord =
    "r.mac = $1::text AND (r.outcome IS NULL OR r.word_reached >= 3)"
    " AND NOT EXISTS (SELECT 1 FROM releases x WHERE x.mac = r.mac AND x.through_record >= r.id)";

// The identity column of both tables.
constexpr const char *kIdType = "BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY";

// Taken by the transaction that migrates, so that stations starting together
// do not create the same tables at once.
constexpr const char *kMigrationLock = "SELECT pg_advisory_xact_lock(7142245389563072880)";

// Eight stations racing for one address settle in a few rounds; past this
// many the server is in trouble and the run had better say so.
constexpr int kAttempts = 12;

const char *const kRetryStates[] = {"40001", "40P01"};  // serialization failure, deadlock

// std::stoll throws on text that is not a number, so a column that may be NULL is tested with
// IsNull before it gets here.
int64_t Int(const PgResult &r, int row, int column) { return std::stoll(r.Text(row, column)); }

// Expects a row selected with kRecordColumns. A NULL outcome marks the record as open, and
// rec.closing then stays unset whatever the other closing columns hold.
Record RecordOfRow(const PgResult &r, int i)
{
    Record rec;
    rec.id = Int(r, i, 0);
    rec.facts.started_at = r.Text(i, 1);
    rec.facts.station = r.Text(i, 2);
    rec.facts.program_version = r.Text(i, 3);
    rec.facts.pci_location = r.Text(i, 4);
    rec.facts.vendor_id = static_cast<uint16_t>(Int(r, i, 5));
    rec.facts.device_id = static_cast<uint16_t>(Int(r, i, 6));
    rec.facts.eeprom_words = static_cast<uint16_t>(Int(r, i, 7));
    rec.facts.template_path = r.Text(i, 8);
    rec.facts.previous_image = r.Text(i, 9);
    rec.mac = r.Text(i, 10);
    if (!r.IsNull(i, 11)) rec.blocked_by = Int(r, i, 11);
    if (!r.IsNull(i, 13)) {
        Closing c;
        c.ended_at = r.Text(i, 12);
        // A name that OutcomeFromName does not know is read as Refused, so the record still counts
        // as closed.
        c.outcome = OutcomeFromName(r.Text(i, 13)).value_or(Outcome::Refused);
        c.word_reached = r.IsNull(i, 14) ? 0 : static_cast<uint16_t>(Int(r, i, 14));
        c.template_sha256 = r.Text(i, 15);
        c.written_image = r.Text(i, 16);
        // Insert stores no exit status for a refusal; it comes back as 0 here, the same as a
        // stored 0.
        c.exit_status = r.IsNull(i, 17) ? 0 : static_cast<int>(Int(r, i, 17));
        rec.closing = c;
    }
    return rec;
}

// Empty text becomes SQL NULL. In an INSERT or UPDATE that leaves the column without a value; in a
// query with "$1::text IS NULL OR ..." it switches the filter off.
Param Optional(const std::string &text) { return text.empty() ? Param{} : Param{text}; }

// The message of a failure, naming a lost connection as such.
Error Failure(const PgConnection &conn, const PgResult &r)
{
    if (conn.Lost()) return Error{"connection to the server lost: " + r.Error()};
    return Error{r.Error()};
}

}  // namespace

// work may run several times, and what an earlier run did in the database is rolled back while its
// C++ variables are not. It must therefore set its results afresh on each run and do nothing
// outside the database that cannot be repeated.
Status PgLedger::Serializable(const std::function<Status()> &work)
{
    // Seeding with the process id gives processes with different ids different pauses. The range
    // grows with the attempt: 1 to 5 ms after the first, 1 to 55 ms after the eleventh.
    std::minstd_rand jitter(static_cast<unsigned>(getpid()));
    for (int attempt = 1;; ++attempt) {
        std::string state;
        Status done = Ok();
        {
            // The inner block ends the transaction before the pause: after a failed work, tx's
            // destructor sends ROLLBACK, so the next BEGIN starts clean and no locks are held
            // while sleeping.
            Result<PgTransaction> tx = PgTransaction::Begin(*conn_, Isolation::Serializable);
            if (!tx) return tx.error();
            done = work();
            // A serialization failure may show up only at COMMIT, so its state counts as well.
            // When work fails, the state is that of its last statement; if that one succeeded, as
            // before "record 7 is not open", it is empty and the error is returned without a
            // retry.
            if (done)
                done = tx->Commit(&state);
            else
                state = last_state_;
        }
        if (done) return done;
        bool retry = false;
        for (const char *s : kRetryStates) retry = retry || state == s;
        // Another attempt would use the same conn_, so a lost connection ends the loop whatever
        // the state says.
        if (!retry || conn_->Lost()) return done;
        // Checked after the attempt has run, so the limit counts the first run too: the twelfth
        // conflict returns this error without another pause.
        if (attempt == kAttempts)
            return Error{"still conflicting with other stations after " + std::to_string(kAttempts) + " attempts"};
        // Stations that collided should not collide again in step.
        std::this_thread::sleep_for(std::chrono::milliseconds(1 + jitter() % (5 * attempt)));
    }
}

PgResult PgLedger::Run(const std::string &sql, const std::vector<Param> &params)
{
    PgResult r = conn_->Exec(sql, params);
    // Cleared on success, so that an old conflict cannot cause a retry later. It also means work
    // has to return as soon as a statement fails: another successful Run would wipe the state
    // Serializable needs.
    last_state_ = r.Ok() ? "" : r.SqlState();
    return r;
}

// Gives 0 both when schema_migrations does not exist and when it has no rows.
Result<int> PgLedger::SchemaVersion()
{
    // to_regclass yields NULL for an unknown table instead of an error. Selecting from a missing
    // table would abort the transaction Migrate has open, and every later statement in it would
    // fail.
    PgResult present = Run("SELECT to_regclass('schema_migrations') IS NOT NULL");
    if (!present.Ok()) return Failure(*conn_, present);
    if (present.Text(0, 0) != "t") return 0;
    // MAX over no rows is NULL, which Int could not parse; COALESCE makes it 0.
    PgResult v = Run("SELECT COALESCE(MAX(version), 0) FROM schema_migrations");
    if (!v.Ok()) return Failure(*conn_, v);
    return static_cast<int>(Int(v, 0, 0));
}

// All steps share one transaction, and PostgreSQL rolls back table creation like any other change,
// so a failure halfway leaves the old schema. Migrations() must not be empty and must be in
// ascending order, since its last entry is taken as the newest version.
Status PgLedger::Migrate()
{
    const int known = Migrations().back().version;
    {
        // Under read committed each statement sees what was committed before it began. A station
        // that waited for the lock thus reads the version its predecessor just wrote; a
        // serializable snapshot, taken before the wait, could still show the old one.
        Result<PgTransaction> tx = PgTransaction::Begin(*conn_, Isolation::ReadCommitted);
        if (!tx) return tx.error();
        // The lock has to come before the version is read. It belongs to the transaction, so the
        // commit and every early return below release it.
        if (PgResult lock = Run(kMigrationLock); !lock.Ok()) return Failure(*conn_, lock);
        Result<int> have = SchemaVersion();
        if (!have) return have.error();
        // A current schema needs no right to create anything.
        if (*have == 0)
            if (PgResult made = Run(kMigrationsTable); !made.Ok()) return Failure(*conn_, made);
        if (*have > known)
            return Error{"schema version " + std::to_string(*have) + " is newer than this program knows (" +
                         std::to_string(known) + ")"};
        for (const Migration &m : Migrations()) {
            // With version 2 in place, migrations 1 and 2 are skipped and those from 3 on are run.
            if (m.version <= *have) continue;
            for (const std::string &sql : StatementsFor(m, {kIdType, true}))
                if (PgResult done = Run(sql); !done.Ok()) return Failure(*conn_, done);
            // Written in the same transaction as the migration's statements, so a version is never
            // recorded without its tables.
            PgResult mark = Run("INSERT INTO schema_migrations (version, applied_at) VALUES ($1::integer, $2::text)",
                                {std::to_string(m.version), UtcNow()});
            if (!mark.Ok()) return Failure(*conn_, mark);
        }
        if (Status done = tx->Commit(); !done) return done;
    }
    // A user who may read but not add records would fail only at the first
    // reservation, after the operator scanned the label.
    PgResult rights = Run("SELECT has_table_privilege('records', 'INSERT') AND has_table_privilege('records', 'UPDATE')"
                          " AND has_table_privilege('releases', 'INSERT'), current_user");
    if (!rights.Ok()) return Failure(*conn_, rights);
    // The migration is already committed here: this error turns the user away but leaves the new
    // schema in place.
    if (rights.Text(0, 0) != "t") return Error{"user " + rights.Text(0, 1) + " may not add and close records"};
    return Ok();
}

Status PgLedger::CheckPresent()
{
    Result<int> have = SchemaVersion();
    if (!have) return have.error();
    if (*have == 0) return Error{"no ledger in this database (macstamp-ledger init makes one)"};
    return Ok();
}

// The read-only setting outlives this call, so afterwards the ledger on this connection can serve
// queries, but Reserve, Close and the other writers will be refused by the server.
Status PgLedger::CheckSchema()
{
    // Reading only: the session itself refuses any write.
    if (PgResult ro = Run("SET default_transaction_read_only = on"); !ro.Ok()) return Failure(*conn_, ro);
    if (Status present = CheckPresent(); !present) return present;
    Result<int> have = SchemaVersion();
    if (!have) return have.error();
    const int known = Migrations().back().version;
    // Older and newer schemas are both refused, whereas Migrate upgrades an older one.
    if (*have != known)
        return Error{"schema version " + std::to_string(*have) + ", this program needs " + std::to_string(known)};
    return Ok();
}

// Finds the newest record that still holds the address. If records 5 and 9 both landed on it and a
// release reaches through record 5, then 5 is covered and 9 is returned. No holder is an empty
// optional, not an error.
Result<std::optional<Record>> PgLedger::HolderOf(const std::string &mac)
{
    PgResult q = Run(std::string("SELECT ") + kRecordColumns + " FROM records r WHERE " + kHoldingRecord +
                         " ORDER BY r.id DESC LIMIT 1",
                     {mac});
    if (!q.Ok()) return Failure(*conn_, q);
    if (q.Rows() == 0) return std::optional<Record>{};
    return std::optional<Record>{RecordOfRow(q, 0)};
}

// Serves reservations, notes and imports. Without a closing the record is left open; without an
// origin, source and source_id are NULL.
Result<int64_t> PgLedger::Insert(const RunFacts &f, const std::string &mac, const Closing *c,
                                 std::optional<int64_t> blocked_by, const Origin *origin)
{
    // The order of p must follow $1 to $19 in the statement: eleven values here, six for the
    // closing, two for the origin.
    std::vector<Param> p = {f.started_at,
                            f.station,
                            f.program_version,
                            f.pci_location,
                            std::to_string(f.vendor_id),
                            std::to_string(f.device_id),
                            std::to_string(f.eeprom_words),
                            f.template_path,
                            f.previous_image,
                            Optional(mac),
                            blocked_by ? Param{std::to_string(*blocked_by)} : Param{}};
    if (c != nullptr) {
        p.push_back(c->ended_at);
        p.push_back(std::string(OutcomeName(c->outcome)));
        p.push_back(std::to_string(c->word_reached));
        p.push_back(Optional(c->template_sha256));
        p.push_back(Optional(c->written_image));
        // A refusal is one step of a run, not its end: it has no exit status.
        p.push_back(c->outcome == Outcome::Refused ? Param{} : Param{std::to_string(c->exit_status)});
    } else {
        // Six NULLs take the places of the closing, so that the origin still lands in $18 and $19.
        p.resize(p.size() + 6);
    }
    p.push_back(origin != nullptr ? Param{origin->source} : Param{});
    p.push_back(origin != nullptr ? Param{std::to_string(origin->source_id)} : Param{});
    // The values are passed as text, and the casts give each its column type. RETURNING hands back
    // the id the server assigned.
    PgResult ins =
        Run("INSERT INTO records (started_at, station, program_version, pci_location, vendor_id, device_id,"
            " eeprom_words, template_path, previous_image, mac, blocked_by, ended_at, outcome, word_reached,"
            " template_sha256, written_image, exit_status, source, source_id)"
            " VALUES ($1::text, $2::text, $3::text, $4::text, $5::integer, $6::integer, $7::integer, $8::text,"
            " $9::text, $10::text, $11::bigint, $12::text, $13::text, $14::integer, $15::text, $16::text,"
            " $17::integer, $18::text, $19::bigint) RETURNING id",
            p);
    if (!ins.Ok()) return Failure(*conn_, ins);
    return Int(ins, 0, 0);
}

// The lookup and the insert that depends on it must share one transaction. If two stations both
// find the address free, the server lets only one commit; on its next attempt the other finds the
// winner's open record through HolderOf.
Result<Reservation> PgLedger::Reserve(const RunFacts &facts, const std::string &mac, const std::string &held_mac)
{
    Reservation out;
    Status done = Serializable([&]() -> Status {
        Result<Reservation> decided = DecideReservation(
            facts, mac, held_mac, [this](const std::string &m) { return HolderOf(m); },
            [this](const RunFacts &f, const std::string &m, const Closing *c, std::optional<int64_t> b) {
                return Insert(f, m, c, b);
            });
        if (!decided) return decided.error();
        // Overwritten by each attempt, and returned only once a commit has succeeded.
        out = std::move(decided.value());
        return Ok();
    });
    if (!done) return done.error();
    return out;
}

Status PgLedger::Close(int64_t record_id, const Closing &c)
{
    return Serializable([&]() -> Status {
        // The condition on outcome lets a record be closed just once; a second call matches no
        // row.
        PgResult upd = Run("UPDATE records SET ended_at = $1::text, outcome = $2::text, word_reached = $3::integer,"
                           " template_sha256 = $4::text, written_image = $5::text, exit_status = $6::integer"
                           " WHERE id = $7::bigint AND outcome IS NULL",
                           {c.ended_at, std::string(OutcomeName(c.outcome)), std::to_string(c.word_reached),
                            Optional(c.template_sha256), Optional(c.written_image), std::to_string(c.exit_status),
                            std::to_string(record_id)});
        if (!upd.Ok()) return Failure(*conn_, upd);
        // An unknown id and a record already closed give the same error.
        if (upd.Changed() != 1) return Error{"record " + std::to_string(record_id) + " is not open"};
        return Ok();
    });
}

// Closes every open record for this address at the same station and PCI location, all with the
// same closing. Open records of other stations or locations stay as they are, and finding none
// gives an empty list.
Result<std::vector<int64_t>> PgLedger::CloseLeftOpen(const RunFacts &f, const std::string &held_mac, const Closing &c)
{
    std::vector<int64_t> ids;
    Status done = Serializable([&]() -> Status {
        PgResult upd =
            Run("UPDATE records SET ended_at = $1::text, outcome = $2::text, word_reached = $3::integer,"
                " template_sha256 = $4::text, written_image = $5::text, exit_status = $6::integer"
                " WHERE outcome IS NULL AND mac = $7::text AND station = $8::text AND pci_location = $9::text"
                " RETURNING id",
                {c.ended_at, std::string(OutcomeName(c.outcome)), std::to_string(c.word_reached),
                 Optional(c.template_sha256), Optional(c.written_image), std::to_string(c.exit_status), held_mac,
                 f.station, f.pci_location});
        if (!upd.Ok()) return Failure(*conn_, upd);
        // A repeated attempt would otherwise add its ids to those of the attempt that was rolled
        // back.
        ids.clear();
        for (int i = 0; i < upd.Rows(); ++i) ids.push_back(Int(upd, i, 0));
        return Ok();
    });
    if (!done) return done.error();
    return ids;
}

Result<int64_t> PgLedger::Note(const RunFacts &facts, const Closing &closing)
{
    int64_t id = 0;
    Status done = Serializable([&]() -> Status {
        // The empty address is stored as NULL, which equals nothing in SQL, so a note never counts
        // as holding an address.
        Result<int64_t> made = Insert(facts, "", &closing, std::nullopt);
        if (!made) return made.error();
        id = *made;
        return Ok();
    });
    if (!done) return done.error();
    return id;
}

// where goes into the statement as written, so callers pass fixed text that uses the alias r and
// placeholders, and put the values in params. Rows come oldest first.
Result<std::vector<Record>> PgLedger::Records(const std::string &where, const std::vector<Param> &params)
{
    PgResult q =
        Run(std::string("SELECT ") + kRecordColumns + " FROM records r WHERE " + where + " ORDER BY r.id", params);
    if (!q.Ok()) return Failure(*conn_, q);
    std::vector<Record> out;
    out.reserve(static_cast<size_t>(q.Rows()));
    for (int i = 0; i < q.Rows(); ++i) out.push_back(RecordOfRow(q, i));
    return out;
}

Result<std::vector<Record>> PgLedger::List(const ListFilter &filter)
{
    // One statement covers every combination, since a NULL parameter disables its condition.
    // started_at is compared as text, so since must have the same layout. Asking for open_only
    // together with an outcome matches nothing, because an open record has none.
    return Records("($1::text IS NULL OR r.mac = $1::text) AND ($2::text IS NULL OR r.station = $2::text)"
                   " AND ($3::text IS NULL OR r.started_at >= $3::text) AND ($4::text IS NULL OR r.outcome = $4::text)"
                   " AND (NOT $5::boolean OR r.outcome IS NULL)",
                   {Optional(filter.mac), Optional(filter.station), Optional(filter.since),
                    filter.outcome ? Param{std::string(OutcomeName(*filter.outcome))} : Param{},
                    filter.open_only ? "true" : "false"});
}

// An id that does not exist gives an empty optional; an error means the query itself failed.
Result<std::optional<Record>> PgLedger::Find(int64_t record_id)
{
    Result<std::vector<Record>> rows = Records("r.id = $1::bigint", {std::to_string(record_id)});
    if (!rows) return rows.error();
    if (rows->empty()) return std::optional<Record>{};
    return std::optional<Record>{rows->front()};
}

// Leaves the records untouched and adds a release that covers the holder and everything before it.
// With holder 9, records up to 9 no longer hold the address, while a later record 10 would hold it
// again. An open reservation can be released in the same way.
Result<Release> PgLedger::ReleaseAddress(const std::string &mac, const std::string &station, const std::string &reason,
                                         const std::string &at)
{
    Release rel;
    Status done = Serializable([&]() -> Status {
        Result<std::optional<Record>> holder = HolderOf(mac);
        if (!holder) return holder.error();
        if (!holder.value()) return Error{mac + " is on no board in the ledger; nothing released"};
        // The id is 0 until the INSERT below returns the real one.
        rel = Release{0, at, station, mac, reason, holder.value()->id};
        PgResult ins = Run("INSERT INTO releases (released_at, station, mac, reason, through_record)"
                           " VALUES ($1::text, $2::text, $3::text, $4::text, $5::bigint) RETURNING id",
                           {at, station, mac, reason, std::to_string(rel.through_record)});
        if (!ins.Ok()) return Failure(*conn_, ins);
        rel.id = Int(ins, 0, 0);
        return Ok();
    });
    if (!done) return done.error();
    return rel;
}

// An empty address lists the releases of all addresses, oldest first.
Result<std::vector<Release>> PgLedger::Releases(const std::string &mac)
{
    PgResult q = Run("SELECT id, released_at, station, mac, reason, through_record FROM releases"
                     " WHERE ($1::text IS NULL OR mac = $1::text) ORDER BY id",
                     {Optional(mac)});
    if (!q.Ok()) return Failure(*conn_, q);
    std::vector<Release> out;
    for (int i = 0; i < q.Rows(); ++i)
        out.push_back(Release{Int(q, i, 0), q.Text(i, 1), q.Text(i, 2), q.Text(i, 3), q.Text(i, 4), Int(q, i, 5)});
    return out;
}

Result<std::vector<DayStats>> PgLedger::Stats(const std::string &since)
{
    // The day is the first ten characters of started_at. An open record adds to none of the three
    // sums but still produces its row, so a station with only open records that day shows 0, 0, 0.
    PgResult q = Run(
        "SELECT substr(started_at, 1, 10) AS day, station,"
        " SUM(CASE WHEN outcome = 'programmed' THEN 1 ELSE 0 END),"
        " SUM(CASE WHEN outcome IN ('write_failed', 'verify_failed', 'interrupted', 'file_error') THEN 1 ELSE 0 END),"
        " SUM(CASE WHEN outcome = 'refused' THEN 1 ELSE 0 END)"
        " FROM records WHERE ($1::text IS NULL OR started_at >= $1::text)"
        " GROUP BY day, station ORDER BY day, station",
        {Optional(since)});
    if (!q.Ok()) return Failure(*conn_, q);
    std::vector<DayStats> out;
    for (int i = 0; i < q.Rows(); ++i)
        out.push_back(DayStats{q.Text(i, 0), q.Text(i, 1), Int(q, i, 2), Int(q, i, 3), Int(q, i, 4)});
    return out;
}

// Everything is copied in one transaction, so an import that fails leaves no rows behind.
// ImportRows decides what to copy and reaches the database through the three steps set here, which
// run inside that transaction.
Result<CopyCount> PgLedger::Import(const std::string &source, const std::vector<Record> &records,
                                   const std::vector<Release> &releases)
{
    ImportSteps steps;
    // Looks up a row by where it came from and gives its id in this ledger, or nothing if it has
    // not been copied. Any table name other than "records" is looked up in releases.
    steps.copied = [this](const char *table, const Origin &o) -> Result<std::optional<int64_t>> {
        PgResult q = Run(std::string(table) == "records"
                             ? "SELECT id FROM records WHERE source = $1::text AND source_id = $2::bigint"
                             : "SELECT id FROM releases WHERE source = $1::text AND source_id = $2::bigint",
                         {o.source, std::to_string(o.source_id)});
        if (!q.Ok()) return Failure(*conn_, q);
        if (q.Rows() == 0) return std::optional<int64_t>{};
        return std::optional<int64_t>{Int(q, 0, 0)};
    };
    // Ids are assigned anew on insert, so the blocking record comes as an argument rather than
    // from r.blocked_by. A record without a closing is copied as open.
    steps.insert_record = [this](const Record &r, std::optional<int64_t> blocked_by, const Origin &o) {
        return Insert(r.facts, r.mac, r.closing ? &*r.closing : nullptr, blocked_by, &o);
    };
    // Stores through instead of rel.through_record, for the same reason.
    steps.insert_release = [this](const Release &rel, int64_t through, const Origin &o) -> Result<int64_t> {
        PgResult ins =
            Run("INSERT INTO releases (released_at, station, mac, reason, through_record, source, source_id)"
                " VALUES ($1::text, $2::text, $3::text, $4::text, $5::bigint, $6::text, $7::bigint) RETURNING id",
                {rel.released_at, rel.station, rel.mac, rel.reason, std::to_string(through), o.source,
                 std::to_string(o.source_id)});
        if (!ins.Ok()) return Failure(*conn_, ins);
        return Int(ins, 0, 0);
    };
    CopyCount count;
    Status done = Serializable([&]() -> Status {
        Result<CopyCount> made = ImportRows(steps, source, records, releases);
        if (!made) return made.error();
        // Replaced on each attempt, so rows counted in a rolled-back one are not counted twice.
        count = *made;
        return Ok();
    });
    if (!done) return done.error();
    return count;
}

}  // namespace ledger::pg
