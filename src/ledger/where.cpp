/*
 * Conditions are joined with AND, and each bound value is numbered by its place in the parameter
 * list.
 */
#include "ledger/where.h"

namespace ledger {

void Where::Add(std::string_view condition, Value value)
{
    // Pushed first, so that size() is already the parameter's number: the third value turns "mac =
    // ?" into "mac = ?3".
    params_.push_back(std::move(value));
    const size_t mark = condition.find('?');
    std::string numbered(condition.substr(0, mark));
    numbered += '?';
    numbered += std::to_string(params_.size());
    numbered += condition.substr(mark + 1);
    Add(numbered);
}

void Where::Add(std::string_view condition)
{
    sql_ += sql_.empty() ? " WHERE " : " AND ";
    sql_ += condition;
}

}  // namespace ledger
