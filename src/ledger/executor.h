// The one thing the ledger asks of a database: statements with bound
// parameters, and transactions that may be run again from the start. Each
// database is a small adapter (sqlite/, postgresql/) and a dialect; the
// ledger's rules are written once above them (sql_ledger.cpp).
#pragma once
#include <concepts>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ledger/result.h"

namespace ledger {

// A bound parameter: a number or a text, either of which may be NULL. A NULL
// keeps its type, which a server that types its parameters needs.
class Value {
public:
    enum class Type { Int, Text };

    template <std::integral T>
    Value(T number) : type_(Type::Int), number_(static_cast<int64_t>(number))
    {}
    Value(std::string text) : type_(Type::Text), text_(std::move(text)) {}
    Value(const char *text) : type_(Type::Text), text_(text) {}

    static Value Null(Type type);
    // NULL for an empty text, or for no number.
    static Value TextOrNull(const std::string &text);
    static Value IntOrNull(std::optional<int64_t> number);

    Type type() const { return type_; }
    bool IsNull() const { return null_; }
    int64_t Int() const { return number_; }
    // The value as text, numbers in decimal.
    std::string Text() const;

private:
    explicit Value(Type type) : type_(type), null_(true) {}
    Type type_;
    bool null_ = false;
    int64_t number_ = 0;
    std::string text_;
};

// One row of a result, each column as the database writes it in text.
class Row {
public:
    explicit Row(std::vector<std::optional<std::string>> cells) : cells_(std::move(cells)) {}
    bool IsNull(int column) const;
    std::string Text(int column) const;  // "" for NULL
    int64_t Int(int column) const;       // 0 for NULL

private:
    std::vector<std::optional<std::string>> cells_;
};
using Rows = std::vector<Row>;
// Called with each row of a result in turn; an error stops the statement.
using RowVisitor = std::function<Status(const Row &)>;

// What truly differs between databases, as data.
struct Dialect {
    char placeholder;                       // parameters are written ?1, ?2 ...; '$' makes them $1, $2 ...
    std::string id_type;                    // the id column of the ledger's tables
    bool narrow_integer;                    // INTEGER holds 32 bits only
    std::string begin;                      // a transaction whose check and write no other writer can split
    std::string begin_schema;               // the transaction that brings the schema up to date
    std::string schema_lock;                // taken first in that transaction; empty when begin_schema suffices
    std::string table_exists;               // one row, one column: 1 when table ?1 exists
    std::vector<std::string> retry_states;  // Error::state values after which a transaction is run again
    int attempts;                           // how often, at most
    // Rules by which the database itself keeps a closed record as it is and
    // every row of the ledger in place, whoever connects; none where whoever
    // can write the file can change anything anyway.
    std::vector<std::string> keep_rows = {};
    // Rules by which the database runs the statements @CLOSED@ (over the row
    // NEW of records, each ending in ';') for each record added closed, or
    // closed, and @ADDRESS@ (over NEW of record_macs) for each address a
    // record is given.
    std::vector<std::string> count_rules = {};
};

class Executor {
public:
    virtual ~Executor() = default;
    virtual const Dialect &dialect() const = 0;

    // One statement, parameters written ?1, ?2 ... and bound in that order.
    Result<Rows> Run(const std::string &sql, const std::vector<Value> &params = {});
    // The same, each row handed to visit as it comes, none of them kept: a
    // report over every record takes no more memory than one row.
    Status Each(const std::string &sql, const std::vector<Value> &params, const RowVisitor &visit);

    // work as one transaction (begin is the dialect's begin unless given),
    // committed when it succeeds and rolled back otherwise; run again from the
    // start when the database reports a state the dialect names, a bounded
    // number of times.
    Status Transaction(const std::function<Status()> &work) { return Transaction(dialect().begin, work); }
    Status Transaction(const std::string &begin, const std::function<Status()> &work);

protected:
    // The statement in the database's own placeholder style.
    virtual Result<Rows> RunNative(const std::string &sql, const std::vector<Value> &params) = 0;
    // Rows as they come; a database that cannot hand them over one by one
    // gives the whole result first.
    virtual Status EachNative(const std::string &sql, const std::vector<Value> &params, const RowVisitor &visit);
    // A failed commit carries the database's state; the transaction is over
    // either way once Rollback has been called after it.
    virtual Status Commit() = 0;
    virtual void Rollback() = 0;

private:
    // sql with its parameters written in the database's own style.
    std::string Native(const std::string &sql) const;
    Status Once(const std::string &begin, const std::function<Status()> &work);
};

}  // namespace ledger
