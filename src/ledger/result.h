// Errors as values at the ledger's boundary: nothing thrown reaches the run.
#pragma once
#include <string>
#include <utility>
#include <variant>

namespace ledger {

struct Error {
    std::string message;  // one line, ready to follow "ledger LOCATION: "
};

template <class T>
class Result {
public:
    Result(T value) : v_(std::move(value)) {}
    Result(Error error) : v_(std::move(error)) {}

    explicit operator bool() const { return std::holds_alternative<T>(v_); }
    T &value() { return std::get<T>(v_); }
    const T &value() const { return std::get<T>(v_); }
    T &operator*() { return value(); }
    T *operator->() { return &value(); }
    const Error &error() const { return std::get<Error>(v_); }

private:
    std::variant<T, Error> v_;
};

// For operations that produce nothing but success.
struct Done {};
using Status = Result<Done>;

inline Status Ok() { return Done{}; }

}  // namespace ledger
