// The ledger's rules, written once, over any database an Executor adapts.
// Every check and the write that depends on it run in one transaction of the
// dialect's strictest kind, so two stations can never both pass, whatever
// the timing; the loser of a race is run again and then sees the winner.
#pragma once
#include <memory>

#include "ledger/executor.h"
#include "ledger/import.h"
#include "ledger/ledger.h"

namespace ledger {

class SqlLedger final : public Ledger {
public:
    explicit SqlLedger(std::unique_ptr<Executor> db, std::string notice = {})
        : db_(std::move(db)), notice_(std::move(notice))
    {}

    Executor &executor() { return *db_; }

    struct Statement {
        std::string sql;
        std::vector<Value> params;
    };
    // The statement that lists the records filter asks for.
    static Statement ListStatement(const ListFilter &filter);

    using Ledger::Reserve;
    Result<Reservation> Reserve(const RunFacts &facts, const Addresses &board, const Addresses &held) override;
    Status Writing(int64_t record_id, const std::string &image) override;
    Status Close(int64_t record_id, const Closing &closing) override;
    Result<std::vector<LeftOpen>> CloseLeftOpen(const RunFacts &facts, const std::string &held_mac,
                                                const Closing &closing) override;
    Result<int64_t> Note(const RunFacts &facts, const Closing &closing) override;
    std::string Notice() const override { return notice_; }
    Status Each(const ListFilter &filter, const RecordVisitor &visit) override;
    Status Storable(const std::string &text) override;
    Result<std::optional<Record>> Find(int64_t record_id) override;
    Result<std::vector<Record>> LastRuns() override;
    Result<Release> ReleaseAddress(const std::string &mac, const std::string &station, const std::string &reason,
                                   const std::string &at) override;
    Result<std::vector<Release>> Releases(const std::string &mac) override;
    Result<std::vector<StatsRow>> Stats(const StatsQuery &query) override;
    Result<std::string> Identity() override;
    Status AddBlock(const std::string &name, const BlockRange &range, const std::string &at) override;
    Result<std::vector<BlockUsage>> Blocks(const std::string &now) override;
    Status RetireBlock(const std::string &name, const std::string &at) override;
    Result<CopyCount> Import(const std::string &source, const std::vector<Record> &records,
                             const std::vector<Release> &releases, bool accept_clashes) override;
    Result<std::vector<Clash>> Clashes() override;

private:
    // The record that keeps mac off a board; retry, the run asking for it,
    // whose own failed runs on that board do not count.
    Result<std::optional<Record>> HolderOf(const std::string &mac, const RunFacts *retry);
    // The first of the addresses that lies outside every block in use; none
    // when all lie inside one, or when the ledger has no block in use.
    Result<std::optional<std::string>> OutsideBlocks(const Addresses &board);
    Result<BlockUsage> UsageOf(BlockUsage block, const std::string &week_ago);
    // A record with its addresses, port A first; none for a run that entered none.
    Result<int64_t> Insert(const RunFacts &facts, const Addresses &macs, const Closing *closing,
                           std::optional<int64_t> blocked_by, const Origin *origin = nullptr);
    // The records where says (a WHERE clause, or "" for every one), in
    // order, each with its addresses; the first limit of them when limit > 0.
    static Statement RecordsStatement(const std::string &where, std::vector<Value> params, const std::string &order,
                                      int64_t limit);
    Status EachRecord(const Statement &statement, const RecordVisitor &visit);
    // The records where (a condition) says, all at once.
    Result<std::vector<Record>> Records(const std::string &where, const std::vector<Value> &params,
                                        const std::string &order, int64_t limit = 0);

    std::unique_ptr<Executor> db_;
    std::string notice_;
};

}  // namespace ledger
