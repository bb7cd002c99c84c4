// What a ledger LOCATION names, read one way for every use: opening, copying,
// showing.
#pragma once
#include <string>
#include <string_view>

namespace ledger {

struct Location {
    enum class Kind { Sqlite, Postgres };
    Kind kind;
    std::string target;  // the file path, or the whole postgresql:// URI
};

// "sqlite:PATH" and a plain path name a file; "postgresql://" and
// "postgres://" a server.
Location ParseLocation(std::string_view text);

}  // namespace ledger
