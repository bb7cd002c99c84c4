/*
 * Holds what the database adapters share: bound values, result cells, placeholder rewriting and
 * the transaction loop. Run and Each translate a statement through Native and pass it to the
 * adapter's RunNative or EachNative. Transaction repeats Once, which brackets the caller's work
 * with begin and commit or rollback, while the error's state is one the dialect lists.
 */
#include "ledger/executor.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

namespace ledger {

Value Value::Null(Type type) { return Value(type); }

Value Value::TextOrNull(const std::string &text) { return text.empty() ? Null(Type::Text) : Value(text); }

Value Value::IntOrNull(std::optional<int64_t> number) { return number ? Value(*number) : Null(Type::Int); }

std::string Value::Text() const { return type_ == Type::Int ? std::to_string(number_) : text_; }

// at() throws for a column outside the row, a negative one included, as the cast makes it huge.
bool Row::IsNull(int column) const { return !cells_.at(static_cast<size_t>(column)); }

std::string Row::Text(int column) const { return cells_.at(static_cast<size_t>(column)).value_or(""); }

int64_t Row::Int(int column) const
{
    const std::optional<std::string> &cell = cells_.at(static_cast<size_t>(column));
    return cell ? std::strtoll(cell->c_str(), nullptr, 10) : 0;
}

std::string Executor::Native(const std::string &sql) const
{
    const char mark = dialect().placeholder;
    if (mark == '?') return sql;
    // Only the parameters are rewritten: no statement of the ledger holds a
    // '?' in a literal.
    std::string native = sql;
    // With '$' as the mark, "id = ?1" becomes "id = $1"; the number after the mark stays.
    for (size_t at = native.find('?'); at != std::string::npos; at = native.find('?', at + 1)) native[at] = mark;
    return native;
}

Result<Rows> Executor::Run(const std::string &sql, const std::vector<Value> &params)
{
    return RunNative(Native(sql), params);
}

Status Executor::Each(const std::string &sql, const std::vector<Value> &params, const RowVisitor &visit)
{
    return EachNative(Native(sql), params, visit);
}

Status Executor::EachNative(const std::string &sql, const std::vector<Value> &params, const RowVisitor &visit)
{
    Result<Rows> rows = RunNative(sql, params);
    if (!rows) return rows.error();
    for (const Row &row : *rows)
        if (Status kept = visit(row); !kept) return kept;
    return Ok();
}

// A failed begin returns without Rollback, as no work has run; a failed work or commit is rolled
// back, and its own error is what the caller gets.
Status Executor::Once(const std::string &begin, const std::function<Status()> &work)
{
    if (Result<Rows> begun = RunNative(begin, {}); !begun) return begun.error();
    Status done = work();
    if (done) done = Commit();
    if (!done) Rollback();
    return done;
}

// work may run several times, so it must reset any result it gathers outside the database at its
// start.
Status Executor::Transaction(const std::string &begin, const std::function<Status()> &work)
{
    const Dialect &d = dialect();
    // The process id as seed gives concurrent processes on one machine different waits. After
    // attempt n the wait is 1 to 5n milliseconds: up to 5 after the first, up to 15 after the
    // third.
    std::minstd_rand jitter(static_cast<unsigned>(getpid()));
    for (int attempt = 1;; ++attempt) {
        Status done = Once(begin, work);
        if (done) return done;
        const std::string &state = done.error().state;
        if (std::find(d.retry_states.begin(), d.retry_states.end(), state) == d.retry_states.end()) return done;
        if (attempt >= d.attempts)
            return Error{"still conflicting with other stations after " + std::to_string(attempt) + " attempts"};
        // Stations that collided should not collide again in step.
        std::this_thread::sleep_for(std::chrono::milliseconds(1 + jitter() % (5 * attempt)));
    }
}

}  // namespace ledger
