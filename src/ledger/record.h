// What the ledger keeps: one record per programming attempt, and releases.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ledger {

// How a record ended. A record with no outcome yet is an open reservation.
enum class Outcome {
    Programmed,
    WriteFailed,   // the write timed out at word_reached
    VerifyFailed,  // written whole, read back different
    Interrupted,   // stopped by a signal at word_reached
    FileError,     // the EEP file could not be read; nothing written
    EntryEnded,    // the MAC entry ended without an address; nothing written
    Refused,       // the address is on another board; nothing written
};

// The names stored in the database and shown by the tool.
std::string_view OutcomeName(Outcome outcome);
std::optional<Outcome> OutcomeFromName(std::string_view name);

// How the statistics count an outcome.
enum class OutcomeClass {
    Programmed,
    Failed,  // write_failed, verify_failed, interrupted, file_error
    Refused,
    NotCounted,  // entry_ended: no address, so no attempt at a board
};
OutcomeClass ClassOf(Outcome outcome);
// The stored names of a class's outcomes, quoted and joined for SQL's IN (...).
std::string OutcomeNamesSql(OutcomeClass which);

// Everything known about a run before its address is entered.
struct RunFacts {
    std::string started_at;  // UTC, ISO-8601: 2026-12-16T16:41:05Z
    std::string station;
    std::string program_version;  // V0.8
    std::string pci_location;     // bus:dev.fn, 00:03.0
    uint16_t vendor_id = 0;
    uint16_t device_id = 0;
    uint16_t eeprom_words = 0;  // 64 or 256
    std::string template_path;
    std::string previous_image;  // the part before the write, hex words
};

// How a record is closed.
struct Closing {
    std::string ended_at;
    Outcome outcome = Outcome::Programmed;
    uint16_t word_reached = 0;    // words written whole, from word 0
    std::string template_sha256;  // empty when the file could not be read
    std::string written_image;    // empty when nothing was written
    int exit_status = 0;
};

// Words 0 to 2 hold the address: a record that got that far put it on a board.
constexpr uint16_t kLandedWords = 3;

// The same rule for the database, over the records table as alias: an open
// reservation counts as landed, since its run may be writing at this moment.
std::string LandedSql(std::string_view alias);
// The release x lets go the record whose id is record_id (SQL expressions): a
// release made here every record of its address up to through_record, a
// copied one exactly the records it let go where it was made.
std::string CoversSql(std::string_view record_id);
// No release of the address mac lets the record record_id go.
std::string NotReleasedSql(std::string_view mac, std::string_view record_id);
// A record (alias) that keeps the address mac (an SQL expression) off other
// boards: landed, and the address not released since.
std::string HeldSql(std::string_view alias, std::string_view mac);

// Where a record or release copied from another ledger was first made: the
// identity of that ledger and its id there. It stays the same through any
// chain of copies, so a row never comes back to the ledger it came from.
// Rows copied before ledgers had an identity name their source by location.
struct Origin {
    std::string source;
    int64_t source_id = 0;
};

struct Record {
    int64_t id = 0;
    RunFacts facts;
    std::string mac;                    // 00:30:48:A1:B2:C3; empty when none entered
    std::vector<std::string> macs;      // every address the board presents, mac (port A) first
    std::optional<Closing> closing;     // absent while the reservation is open
    std::optional<int64_t> blocked_by;  // a refusal: the record that holds the address
    std::optional<Origin> origin;       // absent for a record made here

    bool Landed() const { return closing && closing->word_reached >= kLandedWords; }
};

struct Release {
    int64_t id = 0;
    std::string released_at;
    std::string station;
    std::string mac;
    std::string reason;
    int64_t through_record = 0;    // records of the address up to this id are released
    std::optional<Origin> origin;  // absent for a release made here
    // The records it lets go, when read: a release made here covers the
    // address's records up to through_record; a copied one exactly those it
    // covered where it was made.
    std::vector<int64_t> covers = {};
};

}  // namespace ledger
