// What a ledger LOCATION names, read one way for every use: opening, copying,
// showing.
#pragma once
#include <string>
#include <string_view>

#include "ledger/result.h"

namespace ledger {

struct Location {
    enum class Kind { Sqlite, Postgres };
    Kind kind;
    std::string target;  // the file path, or the whole postgresql:// URI
};

// "sqlite:PATH" and a plain path name a file; "postgresql://" and
// "postgres://" (in any case) a server.
Location ParseLocation(std::string_view text);

// Refuses text that only looks like one of those: another scheme, a
// key=value connection string, an in-memory or "file:" name. Each would
// otherwise become a local file nobody else sees.
Status CheckLocation(std::string_view text);

}  // namespace ledger
