// The production ledger: every programmed port on record, the previous image
// kept, and no MAC address on two boards. One interface, one implementation
// per database; the run and macstamp-ledger see only this.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ledger/blocks.h"
#include "ledger/record.h"
#include "ledger/result.h"
#include "ledger/stats.h"

namespace ledger {

// Every address a board presents, port A (the entered one) first.
using Addresses = std::vector<std::string>;

// The outcome of a reservation. When another board holds one of the
// addresses, the attempt is on record all the same, closed as refused.
struct Reservation {
    int64_t record_id = 0;
    std::optional<Record> blocked_by;  // the record that holds the address
    size_t blocked_port = 0;           // which of the board's addresses it holds: 0 port A, 1 port B ...
    // The ledger has address blocks, and this address of the board lies in
    // none of them; the attempt is on record, refused, with no holder.
    std::string outside_blocks;

    bool Granted() const { return !blocked_by && outside_blocks.empty(); }
};

// How a record left open by an earlier run was closed.
struct LeftOpen {
    int64_t record_id = 0;
    Outcome outcome = Outcome::WriteFailed;
    uint16_t word_reached = 0;
};

struct ListFilter {
    std::string mac;      // 00:30:48:A1:B2:C3, any port's, or empty for any
    std::string station;  // empty for any
    std::string since;    // records started at or after this UTC time or date
    std::string before;   // records started before this UTC time
    std::optional<Outcome> outcome;
    bool open_only = false;     // reservations not closed yet
    bool clashes_only = false;  // records of addresses on two boards (Clashes)
};

// One row of the statistics: the attempts of one group (a UTC day at one
// station unless asked otherwise), and the yield of the boards whose first
// run is among them. A board is known by its address (port A): its first
// run is the first that went at a board with that address, whatever the
// outcome; a refusal, or an entry that ended, went at no board.
struct StatsRow {
    std::vector<std::string> keys;  // one text per column of the grouping (StatsColumns)
    int64_t programmed = 0;
    int64_t failed = 0;  // write_failed, verify_failed, interrupted, file_error
    int64_t refused = 0;
    int64_t refused_outside = 0;  // of them, those outside the blocks (no record holds the address)
    int64_t boards = 0;           // first runs
    int64_t first_pass = 0;       // first runs that ended programmed
};

struct StatsQuery {
    std::string since;   // records started at or after this UTC time, or empty
    std::string before;  // records started before this UTC time, or empty
    std::vector<StatsKey> by = {StatsKey::Day, StatsKey::Station};
    bool yield = true;  // boards and first_pass counted; without, both 0 (and far cheaper)
};

// One address on two boards: held, the record that held it in the ledger,
// and other, the record of the second board.
struct Clash {
    std::string mac;
    Record held;
    Record other;
};

// What a copy from another ledger did.
struct CopyCount {
    int64_t records = 0;
    int64_t releases = 0;
    int64_t already = 0;  // rows copied before, or first made in the ledger copied into
    // Addresses the copy would put on a second board. Unless they were
    // accepted, nothing was written; other is the source's record, its id there.
    std::vector<Clash> clashes;
    bool written = false;
};

// Called with each record in turn; an error stops the listing.
using RecordVisitor = std::function<Status(const Record &)>;

class Ledger {
public:
    virtual ~Ledger() = default;

    // How this ledger is read when the reader should know it (a file read as
    // immutable, without its -shm index); empty otherwise.
    virtual std::string Notice() const { return {}; }

    // text can be kept by the database as it is: an error naming why not (a
    // byte sequence the server's encoding does not hold).
    virtual Status Storable(const std::string &text) = 0;

    // Checks every address the board will present and reserves them, in one
    // transaction: refused when the ledger has address blocks in use and one
    // of the addresses lies outside all of them, or when a record not released holds one of them as
    // landed, or as an open reservation, and the board does not present it
    // now (held, the addresses of the previous image).
    virtual Result<Reservation> Reserve(const RunFacts &facts, const Addresses &board, const Addresses &held) = 0;
    // A board with one port.
    Result<Reservation> Reserve(const RunFacts &facts, const std::string &mac, const std::string &held_mac)
    {
        return Reserve(facts, Addresses{mac}, Addresses{held_mac});
    }

    // Keeps in the open record the image its run is about to write, before the
    // first word goes in, so that a later run can tell how far it got.
    virtual Status Writing(int64_t record_id, const std::string &image) = 0;

    // Closes an open record; an error when the record is not open.
    virtual Status Close(int64_t record_id, const Closing &closing) = 0;

    // Closes the reservations that earlier runs at this station and PCI
    // location left open for held_mac, the address the board there holds now:
    // those runs wrote it and then lost the database. Each is closed as
    // programmed when the part (facts.previous_image) holds exactly the image
    // its run was to write, and as write_failed at the first word that
    // differs otherwise; closing gives the rest (ended_at, exit_status).
    virtual Result<std::vector<LeftOpen>> CloseLeftOpen(const RunFacts &facts, const std::string &held_mac,
                                                        const Closing &closing) = 0;

    // A run that ended before it reserved an address: one record, closed at once.
    virtual Result<int64_t> Note(const RunFacts &facts, const Closing &closing) = 0;

    // Records, oldest first, each handed to visit as it is read.
    virtual Status Each(const ListFilter &filter, const RecordVisitor &visit) = 0;
    // The same, all of them at once.
    Result<std::vector<Record>> List(const ListFilter &filter)
    {
        std::vector<Record> records;
        Status done = Each(filter, [&records](const Record &r) -> Status {
            records.push_back(r);
            return Ok();
        });
        if (!done) return done.error();
        return records;
    }
    virtual Result<std::optional<Record>> Find(int64_t record_id) = 0;
    // The latest record of each station, by station, with port A's address only.
    virtual Result<std::vector<Record>> LastRuns() = 0;

    // Lets the address go onto another board: a release record covering every
    // record of the address so far. An error when no record holds the address.
    virtual Result<Release> ReleaseAddress(const std::string &mac, const std::string &station,
                                           const std::string &reason, const std::string &at) = 0;
    virtual Result<std::vector<Release>> Releases(const std::string &mac) = 0;

    // Groups in the order of their keys.
    virtual Result<std::vector<StatsRow>> Stats(const StatsQuery &query) = 0;

    // A new block in use; refused when it overlaps one in use or its name is
    // taken by one.
    virtual Status AddBlock(const std::string &name, const BlockRange &range, const std::string &at) = 0;
    // The blocks in use, lowest first, with their use as of now (UTC text).
    virtual Result<std::vector<BlockUsage>> Blocks(const std::string &now) = 0;
    // The block stays on record; the run no longer takes its addresses.
    virtual Status RetireBlock(const std::string &name, const std::string &at) = 0;

    // This ledger's identity, made with it and never changed.
    virtual Result<std::string> Identity() = 0;

    // Adds the records and releases of the ledger whose identity is source,
    // in one transaction: each gets an id here and keeps its origin (the
    // ledger it was first made in, and its id there), and blocked_by,
    // through_record and a release's records follow the rows they name. Rows
    // copied before, and rows first made here, are left out. An address the
    // copy would put on a second board is a clash: with clashes and not
    // accept_clashes nothing is written; with accept_clashes each is kept.
    virtual Result<CopyCount> Import(const std::string &source, const std::vector<Record> &records,
                                     const std::vector<Release> &releases, bool accept_clashes) = 0;

    // Clashes a copy brought in, as long as neither record is released.
    virtual Result<std::vector<Clash>> Clashes() = 0;
};

enum class OpenMode {
    Create,    // create the ledger (and its directory) when missing: macstamp-ledger init
    Existing,  // the database must exist already
    ReadOnly,  // exists, and is only read: its schema must be current already
};

// LOCATION: "sqlite:PATH", a plain file path, or a "postgresql://" URI. The
// database is migrated to the current schema and known to be writable
// (except ReadOnly, which only checks the schema version).
Result<std::unique_ptr<Ledger>> OpenLedger(std::string_view location, OpenMode mode);

// Error::state of a ledger that is not there: no such file, or a database
// without the ledger's tables. Only macstamp-ledger init makes one.
inline constexpr const char *kNoLedger = "no ledger";
// "ledger LOCATION does not exist; create it with macstamp-ledger init LOCATION"
std::string NoLedgerMessage(std::string_view location);

// LOCATION as it may be shown: every secret the PostgreSQL client would take
// from it (user:secret@, password= or sslpassword= in a URI's query, however
// spelt, or in key=value form) replaced by "***".
std::string Redacted(std::string_view location);

}  // namespace ledger
