// Errors as values at the ledger's boundary: nothing thrown reaches the run.
#pragma once
#include <string>
#include <utility>
#include <variant>

namespace ledger {

struct Error {
    Error(std::string text, std::string database_state = {})
        : message(std::move(text)), state(std::move(database_state))
    {}

    std::string message;  // one line, ready to follow "ledger LOCATION: "
    // What the database said in its own terms ("busy", a SQLSTATE), for the
    // decision to run a transaction again; empty for the ledger's own errors.
    std::string state;
};

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : v_(std::move(value)) {}
    Result(Error error) : v_(std::move(error)) {}

    explicit operator bool() const { return std::holds_alternative<T>(v_); }
    T &value() { return std::get<T>(v_); }
    const T &value() const { return std::get<T>(v_); }
    T &operator*() { return value(); }
    const T &operator*() const { return value(); }
    T *operator->() { return &value(); }
    const T *operator->() const { return &value(); }
    const Error &error() const { return std::get<Error>(v_); }

private:
    std::variant<T, Error> v_;
};

// For operations that produce nothing but success.
struct Done {};
using Status = Result<Done>;

inline Status Ok() { return Done{}; }

}  // namespace ledger
