// A WHERE clause made of the conditions asked for and nothing else, each
// value bound: a filter not given is not in the statement at all, so the
// database plans every query for the filters it has and uses their indexes
// (an "?1 IS NULL OR mac = ?1" form keeps SQLite from using any).
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "ledger/executor.h"

namespace ledger {

class Where {
public:
    // condition holds one '?', the place of value.
    void Add(std::string_view condition, Value value);
    // condition takes no value.
    void Add(std::string_view condition);

    // " WHERE a AND b", or "" for no condition.
    std::string Sql() const { return sql_; }
    // The clause made so far, and a new one begun. The values stay, so that
    // the clauses of one statement (each side of a UNION) number theirs in turn.
    std::string Next()
    {
        std::string made = std::move(sql_);
        sql_.clear();
        return made;
    }
    const std::vector<Value> &Params() const { return params_; }

private:
    std::string sql_;
    std::vector<Value> params_;
};

}  // namespace ledger
