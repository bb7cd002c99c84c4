// The ledger in one SQLite file, shared by the runs of one station (or of
// several on a shared disk) through WAL and the busy timeout.
#pragma once
#include "ledger/import.h"
#include "ledger/ledger.h"
#include "ledger/sqlite/connection.h"

namespace ledger::sqlite {

class SqliteLedger final : public Ledger {
public:
    explicit SqliteLedger(Connection db) : db_(std::move(db)) {}

    // Brings the schema up to date; also proves the file is writable.
    Status Migrate();
    // For a database opened read-only: its schema must be the current one.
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
    Result<int64_t> SchemaVersion();
    Result<std::optional<Record>> HolderOf(const std::string &mac);
    Result<int64_t> Insert(const RunFacts &facts, const std::string &mac, const Closing *closing,
                           std::optional<int64_t> blocked_by, const Origin *origin = nullptr);

    Connection db_;
};

}  // namespace ledger::sqlite
