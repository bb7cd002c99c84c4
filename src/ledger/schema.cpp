#include "ledger/schema.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

#include "ledger/ledger.h"
#include "ledger/run_counts.h"
#include "ledger/text.h"

namespace ledger {

namespace {

Status KeepIdentity(Executor &db)
{
    Result<std::string> made = NewLedgerIdentity();
    if (!made) return made.error();
    Result<Rows> kept = db.Run("INSERT INTO ledger_identity (id) VALUES (?1)", {*made});
    if (!kept) return kept.error();
    return Ok();
}

// A table of counts (run_counts.h), keyed as the records are counted.
std::string RunCountsTable(const RunCounts &counts)
{
    return "CREATE TABLE " + std::string(counts.table) +
           " (started TEXT NOT NULL, station TEXT NOT NULL, template_path TEXT NOT NULL,"
           " template_sha256 TEXT NOT NULL, vendor_id INTEGER NOT NULL, device_id INTEGER NOT NULL,"
           " outcome TEXT NOT NULL, runs BIGINT NOT NULL, refused_outside BIGINT NOT NULL, boards BIGINT NOT NULL,"
           " PRIMARY KEY (" +
           kRunCountKeys + "))";
}

}  // namespace

Result<std::string> NewLedgerIdentity()
{
    unsigned char bits[16];
    size_t have = 0;
    while (have < sizeof bits) {
        const ssize_t got = getrandom(bits + have, sizeof bits - have, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return Error{std::string("no random bits for the ledger's identity: ") + std::strerror(errno)};
        have += static_cast<size_t>(got);
    }
    static const char kHex[] = "0123456789abcdef";
    std::string id;
    for (unsigned char b : bits) {
        id += kHex[b >> 4];
        id += kHex[b & 0xF];
    }
    return id;
}

const std::vector<Migration> &Migrations()
{
    static const std::vector<Migration> kMigrations = {
        {1,
         {
             // One row per programming attempt. outcome is NULL while the
             // reservation is open; written_image is kept just before the
             // write begins, and closing fills the ended_at .. exit_status
             // columns once; nothing else ever changes a row.
             "CREATE TABLE records ("
             " id @ID@,"
             " started_at TEXT NOT NULL,"
             " ended_at TEXT,"
             " station TEXT NOT NULL,"
             " program_version TEXT NOT NULL,"
             " pci_location TEXT NOT NULL,"
             " vendor_id INTEGER NOT NULL,"
             " device_id INTEGER NOT NULL,"
             " eeprom_words INTEGER NOT NULL,"
             " template_path TEXT NOT NULL,"
             " template_sha256 TEXT,"
             " mac TEXT,"
             " previous_image TEXT NOT NULL,"
             " written_image TEXT,"
             " outcome TEXT,"
             " word_reached INTEGER,"
             " exit_status INTEGER,"
             " blocked_by INTEGER)",
             "CREATE INDEX records_by_mac ON records (mac)",
             "CREATE INDEX records_by_start ON records (started_at)",
             // An address let go onto another board: every record of it up to
             // through_record stops counting.
             "CREATE TABLE releases ("
             " id @ID@,"
             " released_at TEXT NOT NULL,"
             " station TEXT NOT NULL,"
             " mac TEXT NOT NULL,"
             " reason TEXT NOT NULL,"
             " through_record INTEGER NOT NULL)",
             "CREATE INDEX releases_by_mac ON releases (mac)",
         }},
        {2,
         {
             // Rows copied from another ledger (macstamp-ledger copy) keep
             // where they came from and their id there; a second copy of the
             // same ledger finds them and adds nothing twice.
             "ALTER TABLE records ADD COLUMN source TEXT",
             "ALTER TABLE records ADD COLUMN source_id BIGINT",
             "CREATE UNIQUE INDEX records_by_source ON records (source, source_id) WHERE source IS NOT NULL",
             "ALTER TABLE releases ADD COLUMN source TEXT",
             "ALTER TABLE releases ADD COLUMN source_id BIGINT",
             "CREATE UNIQUE INDEX releases_by_source ON releases (source, source_id) WHERE source IS NOT NULL",
         }},
        {3,
         {},
         {
             // Record ids are 64-bit; the columns that name a record must hold
             // any of them.
             "ALTER TABLE records ALTER COLUMN blocked_by TYPE BIGINT",
             "ALTER TABLE releases ALTER COLUMN through_record TYPE BIGINT",
         }},
        {4,
         {
             // Every address a board presents, port A (records.mac) first: a
             // dual-port board serves two from one EEPROM, and each is kept
             // off other boards. Records made before keep their one address.
             "CREATE TABLE record_macs ("
             " record_id BIGINT NOT NULL,"
             " port INTEGER NOT NULL,"
             " mac TEXT NOT NULL,"
             " PRIMARY KEY (record_id, port))",
             "CREATE INDEX record_macs_by_mac ON record_macs (mac)",
             "INSERT INTO record_macs (record_id, port, mac) SELECT id, 0, mac FROM records WHERE mac IS NOT NULL",
         }},
        {5,
         {
             // Each ledger's own identity, made once: copies name the ledger a
             // row was first made in by it, wherever the file lies.
             "CREATE TABLE ledger_identity (id TEXT NOT NULL)",
             // A release copied from another ledger lets go exactly the records
             // it let go there, each named here; through_record covers only
             // for a release made here.
             "CREATE TABLE release_records ("
             " release_id BIGINT NOT NULL,"
             " record_id BIGINT NOT NULL,"
             " PRIMARY KEY (release_id, record_id))",
             // Releases copied before: the records of their address that came
             // along from the same source, up to through_record.
             "INSERT INTO release_records (release_id, record_id)"
             " SELECT x.id, r.id FROM releases x JOIN record_macs m ON m.mac = x.mac JOIN records r ON r.id = "
             "m.record_id"
             " WHERE x.source IS NOT NULL AND r.source = x.source AND r.id <= x.through_record"
             " GROUP BY x.id, r.id",
             // An address a copy found on two boards and was told to bring in
             // all the same: shown until the address is released.
             "CREATE TABLE clashes ("
             " id @ID@,"
             " recorded_at TEXT NOT NULL,"
             " mac TEXT NOT NULL,"
             " record_id BIGINT NOT NULL,"
             " other_record_id BIGINT NOT NULL)",
         },
         {},
         nullptr,
         KeepIdentity},
        // A closed record stays as it was closed and no row is ever deleted,
        // by the database's own rules where it has rules of its own.
        {6, {}, {}, &Dialect::keep_rows},
        {7,
         {
             // The ranges the line may put on its boards, first_mac to
             // last_mac as records write addresses, so that text order is
             // address order. A retired block stays on record; only blocks
             // in use need distinct names.
             "CREATE TABLE address_blocks ("
             " id @ID@,"
             " name TEXT NOT NULL,"
             " first_mac TEXT NOT NULL,"
             " last_mac TEXT NOT NULL,"
             " prefix_length INTEGER NOT NULL,"
             " added_at TEXT NOT NULL,"
             " retired_at TEXT)",
             "CREATE UNIQUE INDEX address_blocks_by_name ON address_blocks (name) WHERE retired_at IS NULL",
             // Each station's last run, for the supervisor's view.
             "CREATE INDEX records_by_station ON records (station, id)",
         }},
        {8,
         {
             // The records closed, counted per hour and per day, station,
             // template, device and outcome as each closes: the supervisor's
             // view and stats over whole hours or days read these instead of
             // every record.
             RunCountsTable(kRunHours),
             RunCountsTable(kRunDays),
             // Each address a record put on a board (landed, or reserved,
             // released or not), with the start of its last programmed run:
             // a block's use and burn rate, one row an address.
             "CREATE TABLE landed_macs (mac TEXT PRIMARY KEY, programmed_at TEXT)",
             // The reservations open now, which the counts leave to the
             // records: in order, and within a period.
             "CREATE INDEX records_open ON records (id) WHERE outcome IS NULL",
             "CREATE INDEX records_open_by_start ON records (started_at) WHERE outcome IS NULL",
         },
         {},
         nullptr,
         CountClosedRecords},
    };
    return kMigrations;
}

std::vector<std::string> StatementsFor(const Migration &migration, const Dialect &dialect)
{
    static const std::string kToken = "@ID@";
    const std::string &id_type = dialect.id_type;
    std::vector<std::string> all = migration.statements;
    if (dialect.narrow_integer)
        all.insert(all.end(), migration.narrow_integer_only.begin(), migration.narrow_integer_only.end());
    if (migration.dialect_only != nullptr) {
        const std::vector<std::string> &own = dialect.*migration.dialect_only;
        all.insert(all.end(), own.begin(), own.end());
    }
    std::vector<std::string> out;
    for (std::string s : all) {
        for (auto at = s.find(kToken); at != std::string::npos; at = s.find(kToken, at + id_type.size()))
            s.replace(at, kToken.size(), id_type);
        out.push_back(std::move(s));
    }
    return out;
}

Result<int> SchemaVersion(Executor &db)
{
    Result<Rows> present = db.Run(db.dialect().table_exists, {"schema_migrations"});
    if (!present) return present.error();
    if (present->empty() || present->front().Int(0) == 0) return 0;
    Result<Rows> v = db.Run("SELECT COALESCE(MAX(version), 0) FROM schema_migrations");
    if (!v) return v.error();
    return static_cast<int>(v->front().Int(0));
}

Status Migrate(Executor &db)
{
    const Dialect &d = db.dialect();
    const int known = Migrations().back().version;
    return db.Transaction(d.begin_schema, [&]() -> Status {
        if (!d.schema_lock.empty())
            if (Result<Rows> lock = db.Run(d.schema_lock); !lock) return lock.error();
        Result<int> have = SchemaVersion(db);
        if (!have) return have.error();
        // A current schema needs no right to create anything.
        if (*have == 0)
            if (Result<Rows> made = db.Run(kMigrationsTable); !made) return made.error();
        if (*have > known)
            return Error{"schema version " + std::to_string(*have) + " is newer than this program knows (" +
                         std::to_string(known) + ")"};
        for (const Migration &m : Migrations()) {
            if (m.version <= *have) continue;
            for (const std::string &sql : StatementsFor(m, d))
                if (Result<Rows> done = db.Run(sql); !done) return done.error();
            if (m.then != nullptr)
                if (Status done = m.then(db); !done) return done;
            Result<Rows> mark =
                db.Run("INSERT INTO schema_migrations (version, applied_at) VALUES (?1, ?2)", {m.version, UtcNow()});
            if (!mark) return mark.error();
        }
        return Ok();
    });
}

Status CheckPresent(Executor &db)
{
    Result<int> have = SchemaVersion(db);
    if (!have) return have.error();
    // Another program may keep a table of the same name: the records must be
    // there too.
    Result<Rows> records = db.Run(db.dialect().table_exists, {"records"});
    if (!records) return records.error();
    if (*have == 0 || records->empty() || records->front().Int(0) == 0)
        return Error{"no ledger in this database", kNoLedger};
    return Ok();
}

Status CheckSchema(Executor &db)
{
    if (Status present = CheckPresent(db); !present) return present;
    Result<int> have = SchemaVersion(db);
    if (!have) return have.error();
    const int known = Migrations().back().version;
    if (*have != known)
        return Error{"schema version " + std::to_string(*have) + ", this program reads version " +
                     std::to_string(known)};
    return Ok();
}

}  // namespace ledger
