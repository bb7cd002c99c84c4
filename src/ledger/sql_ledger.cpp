/*
 * Keeps the life of a programming run in SQL: a run reserves its addresses, stores the image it is
 * to write, and is closed with an outcome. A record is open while its outcome is NULL, and the
 * statements that close one test for that, so a closed record is not closed again. Whether an
 * address is taken is decided by HoldingRecord, which reservations, releases and imports share.
 * Steps that read and then write run in one transaction. Records are read through one statement
 * builder and one row loop, which put a record and its addresses back together.
 */
#include "ledger/sql_ledger.h"

#include <algorithm>

#include "ledger/record_row.h"
#include "ledger/text.h"
#include "ledger/where.h"

namespace ledger {

namespace {

// A record that puts the address ?1 on a board, on any of its ports: landed,
// or still an open reservation, and that address not released since. A run
// that failed on the board at station ?2, PCI location ?3 does not hold it
// against that board's own retry: the board there is still the one it
// failed on until a run there finishes one.
std::string HoldingRecord()
{
    // COALESCE settles the cases where the exception compares with NULL: an open record has no
    // outcome, and a caller that is no retry passes no station or location. NOT of NULL would drop
    // such a record and make the address look free; as FALSE, the exception does not apply and the
    // record still holds. If record 10 failed at a place and record 12 was programmed there,
    // record 10 holds its address against that place again.
    return "r.id IN (SELECT m.record_id FROM record_macs m WHERE m.mac = ?1) AND " + HeldSql("r", "?1") +
           " AND NOT COALESCE(r.outcome IN (" + OutcomeNamesSql(OutcomeClass::Failed) +
           ") AND r.station = ?2 AND r.pci_location = ?3"
           " AND NOT EXISTS (SELECT 1 FROM records n WHERE n.station = ?2 AND n.pci_location = ?3"
           " AND n.id > r.id AND n.outcome IN (" +
           OutcomeNamesSql(OutcomeClass::Programmed) + ")), FALSE)";
}

// Clashes a copy brought in whose two records both still hold the address.
std::string StandingClashesSql()
{
    // Nothing is deleted from clashes: a pair leaves this list once the address is released from
    // either of its records. The statement takes no parameters, so ListStatement can embed it
    // twice without disturbing the numbering of its own.
    return "SELECT k.mac, k.record_id, k.other_record_id FROM clashes k WHERE " +
           NotReleasedSql("k.mac", "k.record_id") + " AND " + NotReleasedSql("k.mac", "k.other_record_id") +
           " ORDER BY k.id";
}

// How a record left open is closed, from the image its run was to write and
// the part as a later run finds it: only the whole image is "programmed".
// Without the image (a run from before it was kept) the address shows that
// words 0 to 2 landed, and nothing more is known.
Closing LeftOpenClosing(const std::string &intended, const std::string &part, Closing closing)
{
    // The outcome and word_reached of the closing passed in are replaced here, while its other
    // fields are kept. An empty intended image is caught before the comparison, since no words at
    // all would match an empty part completely.
    const std::optional<std::vector<uint16_t>> want = ImageWords(intended);
    const std::optional<std::vector<uint16_t>> have = ImageWords(part);
    closing.written_image = intended;
    if (intended.empty() || !want || !have) {
        closing.outcome = Outcome::WriteFailed;
        closing.word_reached = kLandedWords;
        return closing;
    }
    size_t same = 0;
    while (same < want->size() && same < have->size() && (*want)[same] == (*have)[same]) ++same;
    // Both lengths must be used up, so a part with more or fewer words than the image is not
    // whole. With 0011 2233 4455 6677 intended and 0011 2233 4455 FFFF found, same is 3: the
    // outcome is WriteFailed and word_reached 3, the index of the first word that differs.
    const bool whole = same == want->size() && same == have->size();
    closing.outcome = whole ? Outcome::Programmed : Outcome::WriteFailed;
    closing.word_reached = static_cast<uint16_t>(same);
    return closing;
}

// Every row as a T, each made by of_row.
template <class T, class OfRow>
Result<std::vector<T>> Collect(Result<Rows> rows, OfRow of_row)
{
    // An error from the query passes straight through, so callers can hand in the result of Run
    // without testing it first.
    if (!rows) return rows.error();
    std::vector<T> out;
    out.reserve(rows->size());
    for (const Row &row : *rows) out.push_back(of_row(row));
    return out;
}

// The id a RETURNING id statement gave.
Result<int64_t> ReturnedId(Result<Rows> rows)
{
    if (!rows) return rows.error();
    if (rows->empty()) return Error{"the new row got no id"};
    return rows->front().Int(0);
}

// Reads the columns by position, in the order Releases selects them: id, released_at, station,
// mac, reason, through_record, source, source_id. A NULL source means the release was made in this
// ledger and has no origin. The covers list starts empty and is filled by Releases.
Release ReleaseOfRow(const Row &r)
{
    Release rel{r.Int(0), r.Text(1), r.Text(2), r.Text(3), r.Text(4), r.Int(5), std::nullopt, {}};
    if (!r.IsNull(6)) rel.origin = Origin{r.Text(6), r.Int(7)};
    return rel;
}

}  // namespace

// Gives the newest record that holds the address, or nothing when it is free. With retry set, that
// run's station and PCI location switch on the exception in HoldingRecord for a failed run on the
// same board; a null retry makes every holder count.
Result<std::optional<Record>> SqlLedger::HolderOf(const std::string &mac, const RunFacts *retry)
{
    Result<std::vector<Record>> found = Records(
        HoldingRecord(),
        {mac, Value::TextOrNull(retry ? retry->station : ""), Value::TextOrNull(retry ? retry->pci_location : "")},
        "r.id DESC", 1);
    if (!found) return found.error();
    if (found->empty()) return std::optional<Record>{};
    return std::optional<Record>{found->front()};
}

// Writes the record first, because the rows in record_macs need its id. Port A's address goes into
// the record row as well, where CloseLeftOpen looks for it. A null closing leaves the record open.
// There is no transaction here, so callers must hold one, or a failure on a later port would leave
// a record with part of its addresses.
Result<int64_t> SqlLedger::Insert(const RunFacts &facts, const Addresses &macs, const Closing *closing,
                                  std::optional<int64_t> blocked_by, const Origin *origin)
{
    const std::string port_a = macs.empty() ? "" : macs.front();
    Result<int64_t> id = ReturnedId(db_->Run(kInsertRecord, InsertParams(facts, port_a, closing, blocked_by, origin)));
    if (!id) return id;
    for (size_t port = 0; port < macs.size(); ++port) {
        Result<Rows> kept =
            db_->Run("INSERT INTO record_macs (record_id, port, mac) VALUES (?1, ?2, ?3)", {*id, port, macs[port]});
        if (!kept) return kept.error();
    }
    return id;
}

// Checks and reserves the addresses of a board in one transaction, so two stations cannot both
// find an address free and take it. A refusal is not an error: the attempt is stored as a closed
// record, the call succeeds, and the reservation says what was in the way. An error means nothing
// was stored.
Result<Reservation> SqlLedger::Reserve(const RunFacts &facts, const Addresses &board, const Addresses &held)
{
    if (board.empty()) return Error{"no address to reserve"};
    Reservation out;
    Status done = db_->Transaction([&]() -> Status {
        // Begins from a blank result, so nothing from an earlier run of this body can remain in
        // it.
        out = Reservation{};
        // An address the board presents already is a repair's, not one taken from a block.
        Addresses taken;
        for (const std::string &mac : board)
            if (std::find(held.begin(), held.end(), mac) == held.end()) taken.push_back(mac);
        Result<std::optional<std::string>> outside = OutsideBlocks(taken);
        if (!outside) return outside.error();
        out.outside_blocks = outside->value_or("");
        // An address outside the blocks refuses the board by itself, so the holders are then not
        // looked up. Otherwise the ports are tried in order and the first one held ends the loop.
        for (size_t port = 0; out.outside_blocks.empty() && port < board.size() && !out.blocked_by; ++port) {
            // The board presents the address already: programming it again is a repair.
            if (std::find(held.begin(), held.end(), board[port]) != held.end()) continue;
            Result<std::optional<Record>> holder = HolderOf(board[port], &facts);
            if (!holder) return holder.error();
            out.blocked_by = std::move(holder.value());
            // Set for each port looked up, held or not: a free two-port board leaves 1 here. That
            // is why blocked_port goes back to 0 after the transaction when nothing blocked.
            out.blocked_port = port;
        }
        Closing refused;
        refused.ended_at = UtcNow();
        refused.outcome = Outcome::Refused;
        std::optional<int64_t> blocked_by;
        if (out.blocked_by) blocked_by = out.blocked_by->id;
        // The refused record keeps all the addresses asked for, and blocked_by when a holder was
        // the reason. Returning an error instead would roll this row back and lose the trace of
        // the attempt.
        Result<int64_t> id = Insert(facts, board, out.Granted() ? nullptr : &refused, blocked_by);
        if (!id) return id.error();
        out.record_id = *id;
        return Ok();
    });
    if (!done) return done.error();
    if (!out.blocked_by) out.blocked_port = 0;
    return out;
}

// Stores the image while the record is open, so that if the run never closes it, CloseLeftOpen can
// compare the part with what was intended. Without it that comparison cannot tell a finished write
// from a broken one.
Status SqlLedger::Writing(int64_t record_id, const std::string &image)
{
    // One statement on one row of the run's own: no transaction around it.
    Result<Rows> kept = db_->Run("UPDATE records SET written_image = ?1 WHERE id = ?2 AND outcome IS NULL RETURNING id",
                                 {image, record_id});
    if (!kept) return kept.error();
    // No row back means the record does not exist or is closed already; the two are not told
    // apart.
    if (kept->size() != 1) return Error{"record " + std::to_string(record_id) + " is not open"};
    return Ok();
}

// The test on outcome makes closing a one-time step: a second Close on the same record changes
// nothing and gives an error, so the first outcome stands.
Status SqlLedger::Close(int64_t record_id, const Closing &closing)
{
    return db_->Transaction([&]() -> Status {
        std::vector<Value> params = CloseParams(closing);
        // CloseParams must give exactly six values for kCloseSet, as the id is bound as ?7 after
        // them. CloseLeftOpen relies on the same count.
        params.push_back(record_id);
        Result<Rows> closed =
            db_->Run(std::string(kCloseSet) + " WHERE id = ?7 AND outcome IS NULL RETURNING id", params);
        if (!closed) return closed.error();
        if (closed->size() != 1) return Error{"record " + std::to_string(record_id) + " is not open"};
        return Ok();
    });
}

// Closes what earlier runs at this place left open, judging each record by its own stored image
// against the image this run found on the part. Finding none is normal and gives an empty list.
// The match is on records.mac, so held_mac has to be the board's port A address.
Result<std::vector<LeftOpen>> SqlLedger::CloseLeftOpen(const RunFacts &facts, const std::string &held_mac,
                                                       const Closing &closing)
{
    std::vector<LeftOpen> closed;
    Status done = db_->Transaction([&]() -> Status {
        closed.clear();
        // Only a run on the same station and PCI location can have written
        // held_mac onto this board; a reservation elsewhere is another
        // board's, whose run may still be going on.
        Result<Rows> open = db_->Run("SELECT id, written_image FROM records WHERE outcome IS NULL AND mac = ?1"
                                     " AND station = ?2 AND pci_location = ?3 ORDER BY id",
                                     {held_mac, facts.station, facts.pci_location});
        if (!open) return open.error();
        for (const Row &row : *open) {
            const int64_t id = row.Int(0);
            // Two records left open can end differently: the one whose image equals previous_image
            // becomes Programmed, the other WriteFailed with the count of words that agree.
            const Closing c = LeftOpenClosing(row.Text(1), facts.previous_image, closing);
            std::vector<Value> params = CloseParams(c);
            params.push_back(id);
            Result<Rows> shut = db_->Run(std::string(kCloseSet) + " WHERE id = ?7 AND outcome IS NULL", params);
            if (!shut) return shut.error();
            closed.push_back(LeftOpen{id, c.outcome, c.word_reached});
        }
        return Ok();
    });
    if (!done) return done.error();
    return closed;
}

// Stores a run that reserved nothing as a record closed from the start. It has no addresses, so it
// gets no rows in record_macs and cannot hold an address against a board.
Result<int64_t> SqlLedger::Note(const RunFacts &facts, const Closing &closing)
{
    int64_t id = 0;
    Status done = db_->Transaction([&]() -> Status {
        Result<int64_t> made = Insert(facts, {}, &closing, std::nullopt);
        if (!made) return made.error();
        id = *made;
        return Ok();
    });
    if (!done) return done.error();
    return id;
}

// The where text is either empty or starts with its own WHERE, and both it and order must name the
// table r, the alias inside and outside the subquery. A limit of 0 means no limit.
SqlLedger::Statement SqlLedger::RecordsStatement(const std::string &where, std::vector<Value> params,
                                                 const std::string &order, int64_t limit)
{
    // A record comes with its addresses, one row each, port A first; its
    // rows are together, so each record is complete when the next begins.
    std::string sql = std::string("SELECT ") + kRecordColumns + ", m.mac FROM (SELECT * FROM records r" + where +
                      " ORDER BY " + order;
    // The limit belongs inside the subquery, where a row is a record. Outside it would count
    // addresses, and a limit of 1 on a two-port board would lose port B.
    if (limit > 0) sql += " LIMIT " + std::to_string(limit);
    // The order is given again because a join need not keep the order of its subquery. The LEFT
    // JOIN keeps records without addresses, which come as one row with a NULL mac.
    sql += ") r LEFT JOIN record_macs m ON m.record_id = r.id ORDER BY " + order + ", m.port";
    return {std::move(sql), std::move(params)};
}

// Each filter field that is set narrows the list further; an empty filter lists all records,
// oldest id first. The address filter goes through record_macs, so it finds a board by any of its
// ports.
SqlLedger::Statement SqlLedger::ListStatement(const ListFilter &filter)
{
    Where where;
    if (!filter.mac.empty()) where.Add("r.id IN (SELECT m.record_id FROM record_macs m WHERE m.mac = ?)", filter.mac);
    if (!filter.station.empty()) where.Add("r.station = ?", filter.station);
    // since is included and before is not, so periods laid end to end list a run at the boundary
    // once.
    if (!filter.since.empty()) where.Add("r.started_at >= ?", filter.since);
    if (!filter.before.empty()) where.Add("r.started_at < ?", filter.before);
    if (filter.outcome) where.Add("r.outcome = ?", std::string(OutcomeName(*filter.outcome)));
    if (filter.open_only) where.Add("r.outcome IS NULL");
    // UNION brings in both sides of a clash and drops repeats, so a record in several clashes is
    // listed once.
    if (filter.clashes_only)
        where.Add("r.id IN (SELECT s.record_id FROM (" + StandingClashesSql() +
                  ") s UNION SELECT s.other_record_id FROM (" + StandingClashesSql() + ") s)");
    return RecordsStatement(where.Sql(), where.Params(), "r.id", 0);
}

// Streams records to the visitor, holding only the current one in memory. It needs the rows of a
// record next to each other, as RecordsStatement orders them. An error from the visitor ends the
// reading and is returned.
Status SqlLedger::EachRecord(const Statement &statement, const RecordVisitor &visit)
{
    std::optional<Record> current;
    Status done = db_->Each(statement.sql, statement.params, [&](const Row &row) -> Status {
        // A change of id shows that the record before is complete. Rows (5, A), (5, B), (6, C)
        // give record 5 with A and B when the third row arrives, and record 6 after the loop.
        if (current && current->id != row.Int(0)) {
            if (Status kept = visit(*current); !kept) return kept;
            current.reset();
        }
        if (!current) current = RecordOfRow(row);
        // The address is the column just after those of kRecordColumns, so its index is their
        // count. NULL here means a record without addresses.
        if (!row.IsNull(kRecordColumnCount)) current->macs.push_back(row.Text(kRecordColumnCount));
        return Ok();
    });
    if (!done) return done;
    // No later row announces the last record, so it is handed over here; with no rows at all there
    // is nothing to visit.
    return current ? visit(*current) : Ok();
}

// Here where is the bare condition, without the keyword, and must not be empty. The records are
// gathered in memory, so long listings belong in Each.
Result<std::vector<Record>> SqlLedger::Records(const std::string &where, const std::vector<Value> &params,
                                               const std::string &order, int64_t limit)
{
    std::vector<Record> records;
    Status done =
        EachRecord(RecordsStatement(" WHERE " + where, params, order, limit), [&records](const Record &r) -> Status {
            records.push_back(r);
            return Ok();
        });
    if (!done) return done.error();
    return records;
}

Status SqlLedger::Each(const ListFilter &filter, const RecordVisitor &visit)
{
    return EachRecord(ListStatement(filter), visit);
}

Status SqlLedger::Storable(const std::string &text)
{
    // The server takes the text in as it would into a column: a byte
    // sequence its encoding cannot hold is refused here, and not only when
    // the record is written.
    Result<Rows> taken = db_->Run("SELECT length(?1)", {text});
    if (!taken) return taken.error();
    return Ok();
}

// An id the ledger does not hold gives an empty optional, not an error; errors are those of the
// database.
Result<std::optional<Record>> SqlLedger::Find(int64_t record_id)
{
    Result<std::vector<Record>> rows = Records("r.id = ?1", {record_id}, "r.id", 1);
    if (!rows) return rows.error();
    if (rows->empty()) return std::optional<Record>{};
    return std::optional<Record>{rows->front()};
}

// The last run of a station is the one with the highest id, whatever its outcome, so open and
// refused records count too. One row comes back for each station, which is why Collect serves here
// instead of EachRecord.
Result<std::vector<Record>> SqlLedger::LastRuns()
{
    // Port A's address is enough here: the other ports' would need a look
    // through record_macs across the whole span of ids.
    return Collect<Record>(db_->Run(std::string("SELECT ") + kRecordColumns +
                                    " FROM records r WHERE r.id IN (SELECT MAX(id) FROM records GROUP BY station)"
                                    " ORDER BY r.station"),
                           RecordOfRow);
}

// Looks up the holder and writes the release in one transaction, so the record named in
// through_record still holds the address when the release is stored. The null retry switches off
// the exception for failed runs, so an address held by a failed run can be released as well. An
// address nobody holds is an error and stores nothing.
Result<Release> SqlLedger::ReleaseAddress(const std::string &mac, const std::string &station, const std::string &reason,
                                          const std::string &at)
{
    Release rel;
    Status done = db_->Transaction([&]() -> Status {
        Result<std::optional<Record>> holder = HolderOf(mac, nullptr);
        if (!holder) return holder.error();
        if (!holder.value()) return Error{mac + " is on no board in the ledger; nothing released"};
        // The id stays 0 until the insert has given one, and no origin is set, as the release is
        // made in this ledger.
        rel = Release{0, at, station, mac, reason, holder.value()->id, std::nullopt, {}};
        Result<int64_t> id = ReturnedId(db_->Run("INSERT INTO releases (released_at, station, mac, reason,"
                                                 " through_record) VALUES (?1, ?2, ?3, ?4, ?5) RETURNING id",
                                                 {at, station, mac, reason, rel.through_record}));
        if (!id) return id.error();
        rel.id = *id;
        return Ok();
    });
    if (!done) return done.error();
    return rel;
}

// Reads the releases first and then, in a second query, the records each one covers. An empty mac
// lists the releases of all addresses.
Result<std::vector<Release>> SqlLedger::Releases(const std::string &mac)
{
    Where where;
    if (!mac.empty()) where.Add("mac = ?", mac);
    Result<std::vector<Release>> releases =
        Collect<Release>(db_->Run("SELECT id, released_at, station, mac, reason, through_record, source, source_id"
                                  " FROM releases" +
                                      where.Sql() + " ORDER BY id",
                                  where.Params()),
                         ReleaseOfRow);
    if (!releases || releases->empty()) return releases;
    // The pointers lead into the vector in releases, so nothing may be added to or removed from it
    // until the covers are filled in.
    std::map<int64_t, Release *> by_id;
    for (Release &rel : *releases) by_id[rel.id] = &rel;
    Where covering;
    if (!mac.empty()) covering.Add("x.mac = ?", mac);
    covering.Add(CoversSql("m.record_id"));
    Result<Rows> covered =
        db_->Run("SELECT DISTINCT x.id, m.record_id FROM releases x JOIN record_macs m ON m.mac = x.mac" +
                     covering.Sql() + " ORDER BY x.id, m.record_id",
                 covering.Params());
    if (!covered) return covered.error();
    for (const Row &row : *covered)
        if (auto found = by_id.find(row.Int(0)); found != by_id.end()) found->second->covers.push_back(row.Int(1));
    return releases;
}

// The table must hold exactly one row. Import relies on this value to tell two ledgers apart, so
// none or several is an error.
Result<std::string> SqlLedger::Identity()
{
    Result<Rows> id = db_->Run("SELECT id FROM ledger_identity");
    if (!id) return id.error();
    if (id->size() != 1) return Error{"the ledger has no identity of its own"};
    return id->front().Text(0);
}

// Loads both records of each standing clash in full, with two lookups a clash. A record that
// cannot be found makes the whole call fail, so a clash is not dropped from the list unnoticed.
Result<std::vector<Clash>> SqlLedger::Clashes()
{
    Result<Rows> standing = db_->Run(StandingClashesSql());
    if (!standing) return standing.error();
    std::vector<Clash> out;
    for (const Row &row : *standing) {
        Result<std::optional<Record>> held = Find(row.Int(1));
        if (!held) return held.error();
        Result<std::optional<Record>> other = Find(row.Int(2));
        if (!other) return other.error();
        if (!held.value() || !other.value()) return Error{"a clash names a record the ledger does not hold"};
        out.push_back(Clash{row.Text(0), *held.value(), *other.value()});
    }
    return out;
}

// Gives ImportRows the database steps it works with and runs it in one transaction, so a failure
// part way leaves nothing of the copy behind. The steps open no transaction of their own and rely
// on this one.
Result<CopyCount> SqlLedger::Import(const std::string &source, const std::vector<Record> &records,
                                    const std::vector<Release> &releases, bool accept_clashes)
{
    ImportSteps steps;
    // The origin, a source ledger and the id there, identifies a copied row: the step gives the id
    // that row has here, or nothing if it has not been copied. Any table name other than "records"
    // is looked up in releases.
    steps.copied = [this](const char *table, const Origin &o) -> Result<std::optional<int64_t>> {
        Result<Rows> q =
            db_->Run(std::string(table) == "records" ? "SELECT id FROM records WHERE source = ?1 AND source_id = ?2"
                                                     : "SELECT id FROM releases WHERE source = ?1 AND source_id = ?2",
                     {o.source, o.source_id});
        if (!q) return q.error();
        if (q->empty()) return std::optional<int64_t>{};
        return std::optional<int64_t>{q->front().Int(0)};
    };
    // Builds the key from the stored columns of a record here; an id without a record gives an
    // empty key and no error.
    steps.record_key = [this](int64_t id) -> Result<std::string> {
        Result<Rows> q = db_->Run("SELECT started_at, station, pci_location, mac FROM records WHERE id = ?1", {id});
        if (!q) return q.error();
        if (q->empty()) return std::string();
        const Row &r = q->front();
        return RecordKey(r.Text(0), r.Text(1), r.Text(2), r.Text(3));
    };
    // Every board holding the address, whichever station's retry it may be.
    steps.holders = [this](const std::string &mac) {
        // With no station or location the exception for a retry cannot apply, and without a limit
        // all holders come back, lowest id first.
        return Records(HoldingRecord(), {mac, Value::TextOrNull(""), Value::TextOrNull("")}, "r.id");
    };
    steps.insert_record = [this](const Record &r, std::optional<int64_t> blocked_by, const Origin &o) {
        // A record from a ledger that kept one address a record has that one.
        const Addresses macs = !r.macs.empty() || r.mac.empty() ? r.macs : Addresses{r.mac};
        // A source record still open there is stored open here too, and the origin is kept with it
        // so that the copied step can find it later.
        return Insert(r.facts, macs, r.closing ? &*r.closing : nullptr, blocked_by, &o);
    };
    steps.insert_release = [this](const Release &rel, int64_t through, const std::vector<int64_t> &covers,
                                  const Origin &o) -> Result<int64_t> {
        Result<int64_t> id =
            ReturnedId(db_->Run("INSERT INTO releases (released_at, station, mac, reason, through_record, source,"
                                " source_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) RETURNING id",
                                {rel.released_at, rel.station, rel.mac, rel.reason, through, o.source, o.source_id}));
        if (!id) return id;
        // The covered records are written out for an imported release, while ReleaseAddress stores
        // only through_record. The ids in through and covers go in unchanged, so they must be ids
        // of this ledger.
        for (int64_t record : covers)
            if (Result<Rows> kept =
                    db_->Run("INSERT INTO release_records (release_id, record_id) VALUES (?1, ?2)", {*id, record});
                !kept)
                return kept.error();
        return id;
    };
    steps.keep_clash = [this](const std::string &mac, int64_t held, int64_t other) -> Status {
        Result<Rows> kept = db_->Run("INSERT INTO clashes (recorded_at, mac, record_id, other_record_id)"
                                     " VALUES (?1, ?2, ?3, ?4)",
                                     {UtcNow(), mac, held, other});
        if (!kept) return kept.error();
        return Ok();
    };
    CopyCount count;
    Status done = db_->Transaction([&]() -> Status {
        Result<std::string> here = Identity();
        if (!here) return here.error();
        // Checked before any row is written: copying a ledger into itself would take its own
        // records for another ledger's.
        if (*here == source) return Error{"the two ledgers are one (the same identity)"};
        Result<CopyCount> made = ImportRows(steps, ImportEnds{source, *here}, records, releases, accept_clashes);
        if (!made) return made.error();
        count = *made;
        return Ok();
    });
    if (!done) return done.error();
    return count;
}

}  // namespace ledger
