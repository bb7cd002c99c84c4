// Which parts of a location are secret, by the client library's own word:
// it marks them with the display character '*' (password, sslpassword, and
// whatever a later version adds).
#include <libpq-fe.h>

#include <memory>
#include <string>

#include "ledger/backends.h"
#include "ledger/postgresql/pg_connection.h"

namespace ledger {

namespace {

using pg::Conninfo;

bool Secret(const PQconninfoOption &o) { return o.dispchar != nullptr && o.dispchar[0] == '*'; }

Conninfo Parse(const std::string &text)
{
    char *error = nullptr;
    Conninfo options(PQconninfoParse(text.c_str(), &error));
    PQfreemem(error);
    return options;
}

}  // namespace

bool IsSecretKeyword(std::string_view keyword)
{
    static const Conninfo kDefaults(PQconndefaults());
    if (!kDefaults) return keyword == "password" || keyword == "sslpassword";
    for (const PQconninfoOption *o = kDefaults.get(); o->keyword != nullptr; ++o)
        if (keyword == o->keyword) return Secret(*o);
    return false;
}

std::string ConfirmRedacted(std::string_view location, std::string redacted)
{
    // Text the library does not read as a connection string gives it nothing.
    Conninfo given = Parse(std::string(location));
    if (!given) return redacted;
    Conninfo shown = Parse(redacted);
    bool hidden = static_cast<bool>(shown);
    for (const PQconninfoOption *o = shown.get(); hidden && o->keyword != nullptr; ++o)
        hidden = !Secret(*o) || o->val == nullptr || std::string(o->val) == "***";
    if (hidden) return redacted;
    // A spelling the redaction missed: the options as the library read them.
    std::string out;
    for (const PQconninfoOption *o = given.get(); o->keyword != nullptr; ++o) {
        if (o->val == nullptr) continue;
        if (!out.empty()) out += ' ';
        out += std::string(o->keyword) + "=" + (Secret(*o) ? "***" : o->val);
    }
    return out;
}

}  // namespace ledger
