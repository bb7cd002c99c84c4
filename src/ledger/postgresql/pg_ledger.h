// The ledger on a PostgreSQL server, shared by every station of a line. The
// guard is the database's: check and reservation run as one serializable
// transaction, so two stations can never both pass, whatever the timing; the
// loser of a race is retried and then sees the winner's record.
#pragma once
#include <functional>
#include <memory>

#include "ledger/import.h"
#include "ledger/ledger.h"
#include "ledger/postgresql/pg_connection.h"
#include "ledger/postgresql/pg_transaction.h"

namespace ledger::pg {

class PgLedger final : public Ledger {
public:
    explicit PgLedger(std::unique_ptr<PgConnection> conn) : conn_(std::move(conn)) {}

    // Brings the schema up to date, one station at a time, and checks that
    // this user may write the records.
    Status Migrate();
    // The ledger's tables are there already.
    Status CheckPresent();
    // For a ledger only read: present, and its schema the current one.
    Status CheckSchema();

    Result<Reservation> Reserve(const RunFacts &facts, const std::string &mac, const std::string &held_mac) override;
    Status Close(int64_t record_id, const Closing &closing) override;
    Result<std::vector<int64_t>> CloseLeftOpen(const RunFacts &facts, const std::string &held_mac,
                                               const Closing &closing) override;
    Result<int64_t> Note(const RunFacts &facts, const Closing &closing) override;
    Result<std::vector<Record>> List(const ListFilter &filter) override;
    Result<std::optional<Record>> Find(int64_t record_id) override;
    Result<Release> ReleaseAddress(const std::string &mac, const std::string &station, const std::string &reason,
                                   const std::string &at) override;
    Result<std::vector<Release>> Releases(const std::string &mac) override;
    Result<std::vector<DayStats>> Stats(const std::string &since) override;
    Result<CopyCount> Import(const std::string &source, const std::vector<Record> &records,
                             const std::vector<Release> &releases) override;

private:
    // Runs work in a serializable transaction and commits it, again from the
    // start when the server reports a serialization failure or a deadlock,
    // a bounded number of times.
    Status Serializable(const std::function<Status()> &work);

    // One statement; its SQLSTATE is kept for the retry decision.
    PgResult Run(const std::string &sql, const std::vector<Param> &params = {});
    Result<int> SchemaVersion();
    Result<std::optional<Record>> HolderOf(const std::string &mac);
    Result<int64_t> Insert(const RunFacts &facts, const std::string &mac, const Closing *closing,
                           std::optional<int64_t> blocked_by, const Origin *origin = nullptr);
    Result<std::vector<Record>> Records(const std::string &where, const std::vector<Param> &params);

    std::unique_ptr<PgConnection> conn_;
    std::string last_state_;
};

}  // namespace ledger::pg
