// The ledger's address blocks, over any database an Executor adapts.
#include <set>

#include "ledger/sql_ledger.h"
#include "ledger/text.h"

namespace ledger {

namespace {

// The cutoff in Blocks and the divisor in UsageOf both take this value, so the rate stays right
// when it changes.
constexpr int kBurnDays = 7;

}  // namespace

// Gives the first address of the board that lies in no block in use, or nothing when they are all
// inside. With no block in use the check is off and gives nothing, so Reserve works in a ledger
// that keeps no blocks.
Result<std::optional<std::string>> SqlLedger::OutsideBlocks(const Addresses &board)
{
    Result<Rows> any = db_->Run("SELECT COUNT(*) FROM address_blocks WHERE retired_at IS NULL");
    if (!any) return any.error();
    if (any->front().Int(0) == 0) return std::optional<std::string>{};
    for (const std::string &mac : board) {
        // Both ends belong to a block. The text form has a fixed width and upper-case digits, so
        // comparing it as text compares the addresses as numbers.
        Result<Rows> inside = db_->Run("SELECT COUNT(*) FROM address_blocks WHERE retired_at IS NULL"
                                       " AND first_mac <= ?1 AND last_mac >= ?1",
                                       {mac});
        if (!inside) return inside.error();
        if (inside->front().Int(0) == 0) return std::optional<std::string>{mac};
    }
    return std::optional<std::string>{};
}

Status SqlLedger::AddBlock(const std::string &name, const BlockRange &range, const std::string &at)
{
    const std::string first = MacOfNumber(range.first), last = MacOfNumber(range.Last());
    // The check and the insert share a transaction; apart, another station could add an
    // overlapping block between them.
    return db_->Transaction([&]() -> Status {
        // Two ranges overlap when each starts no later than the other ends: a block ending in 10
        // to 1F clashes with a new one of 18 to 27, as 10 <= 27 and 1F >= 18. Retired blocks are
        // left out, so their names and ranges can be used again.
        Result<Rows> clash =
            db_->Run("SELECT name, first_mac, prefix_length FROM address_blocks"
                     " WHERE retired_at IS NULL AND (name = ?1 OR (first_mac <= ?3 AND last_mac >= ?2))"
                     " ORDER BY first_mac LIMIT 1",
                     {name, first, last});
        if (!clash) return clash.error();
        if (!clash->empty()) {
            const Row &other = clash->front();
            if (other.Text(0) == name) return Error{"a block named \"" + name + "\" is in use already"};
            return Error{range.Text() + " overlaps block \"" + other.Text(0) + "\" (" + other.Text(1) + "/" +
                         other.Text(2) + ")"};
        }
        Result<Rows> added = db_->Run("INSERT INTO address_blocks (name, first_mac, last_mac, prefix_length, added_at)"
                                      " VALUES (?1, ?2, ?3, ?4, ?5)",
                                      {name, first, last, range.prefix_length, at});
        if (!added) return added.error();
        return Ok();
    });
}

// One UPDATE both finds and retires the block, so it needs no transaction. No row back means the
// name is unknown or retired already; the row itself stays, with its retired_at.
Status SqlLedger::RetireBlock(const std::string &name, const std::string &at)
{
    Result<Rows> retired = db_->Run(
        "UPDATE address_blocks SET retired_at = ?2 WHERE name = ?1 AND retired_at IS NULL RETURNING id", {name, at});
    if (!retired) return retired.error();
    if (retired->empty()) return Error{"no block named \"" + name + "\" in use"};
    return Ok();
}

// Works out the usage fields of a block whose range the caller has set already. An address counts
// as used while it is in landed_macs, unless it was released and no record holds it now.
Result<BlockUsage> SqlLedger::UsageOf(BlockUsage block, const std::string &week_ago)
{
    const std::string first = MacOfNumber(block.range.first), last = MacOfNumber(block.range.Last());
    // The addresses of the block on a board (or reserved), released or not,
    // and those programmed within the week.
    Result<Rows> span =
        db_->Run("SELECT COUNT(*), MIN(mac), MAX(mac), SUM(CASE WHEN programmed_at >= ?3 THEN 1 ELSE 0 END)"
                 " FROM landed_macs WHERE mac BETWEEN ?1 AND ?2",
                 {first, last, week_ago});
    if (!span) return span.error();
    const uint64_t landed = static_cast<uint64_t>(span->front().Int(0));
    // An empty block has no MIN or MAX to read; the fallback is harmless, because low and high are
    // used only when landed is above 0.
    const uint64_t low = MacNumber(span->front().Text(1)).value_or(block.range.first);
    const uint64_t high = MacNumber(span->front().Text(2)).value_or(block.range.first);
    // Of them, those released since that no record holds any more: few, as
    // releases are (a scrapped board's).
    Result<Rows> freed = db_->Run("SELECT DISTINCT x.mac FROM releases x JOIN landed_macs l ON l.mac = x.mac"
                                  " WHERE x.mac BETWEEN ?1 AND ?2 AND NOT EXISTS (SELECT 1 FROM record_macs m"
                                  " JOIN records r ON r.id = m.record_id WHERE m.mac = x.mac AND " +
                                      HeldSql("r", "m.mac") + ") ORDER BY x.mac",
                                  {first, last});
    if (!freed) return freed.error();
    std::set<uint64_t> free_again;
    for (const Row &row : *freed) free_again.insert(MacNumber(row.Text(0)).value_or(0));
    // The join to landed_macs keeps the freed addresses among those counted in landed, which this
    // unsigned subtraction relies on.
    block.used = landed - free_again.size();
    uint64_t next = block.range.first;
    if (landed > 0 && low == block.range.first) {
        // Taken from the start without a gap, as a line takes its labels: the
        // lowest released one, or the one after them all; otherwise the
        // addresses in order, up to the first gap.
        next = free_again.empty() ? high + 1 : *free_again.begin();
        // A span as long as its count has no gap: 10 to 14 hex with 5 landed gives 15, or 12 if 12
        // was released. With 10, 11 and 13 landed the span is 4 and the count 3, so the rows are
        // walked and 12 comes out.
        if (high - low + 1 != landed) {
            Result<Rows> taken =
                db_->Run("SELECT mac FROM landed_macs WHERE mac BETWEEN ?1 AND ?2 ORDER BY mac", {first, last});
            if (!taken) return taken.error();
            next = block.range.first;
            for (const Row &row : *taken) {
                const uint64_t mac = MacNumber(row.Text(0)).value_or(0);
                if (mac != next || free_again.count(mac)) break;
                ++next;
            }
        }
    }
    // In a block used to its end, next is one past Last(), and next_free is left as it was.
    if (next <= block.range.Last()) block.next_free = MacOfNumber(next);
    // 70 addresses programmed in the week make 10 a day, and 500 free ones then last 50 days.
    // Without a rate days_left is not set, which avoids a division by zero.
    block.per_day = static_cast<double>(span->front().Int(3)) / kBurnDays;
    if (block.per_day > 0) block.days_left = static_cast<double>(block.Free()) / block.per_day;
    return block;
}

Result<std::vector<BlockUsage>> SqlLedger::Blocks(const std::string &now)
{
    const std::optional<UtcDateOrTime> at = ParseUtcDateOrTime(now);
    if (!at) return Error{"not a UTC time: " + now};
    // For a now of 2026-12-16T16:41:05Z this is 2026-12-09T16:41:05Z, in the same text form as
    // programmed_at, which UsageOf compares it with as text.
    const std::string week_ago = UtcText(at->at - kBurnDays * 24 * 60 * 60);
    Result<Rows> rows = db_->Run("SELECT name, first_mac, prefix_length, added_at FROM address_blocks"
                                 " WHERE retired_at IS NULL ORDER BY first_mac");
    if (!rows) return rows.error();
    std::vector<BlockUsage> out;
    for (const Row &row : *rows) {
        BlockUsage block;
        block.name = row.Text(0);
        block.range = BlockRange{MacNumber(row.Text(1)).value_or(0), static_cast<int>(row.Int(2))};
        block.added_at = row.Text(3);
        // A failure on one block fails the whole list, so a caller never gets a partial one.
        Result<BlockUsage> used = UsageOf(std::move(block), week_ago);
        if (!used) return used.error();
        out.push_back(std::move(*used));
    }
    return out;
}

}  // namespace ledger
