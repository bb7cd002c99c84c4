#include "ledger/location.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "ledger/backends.h"
#include "ledger/ledger.h"

namespace ledger {

namespace {

// Schemes are case-insensitive (RFC 3986), and so is the client library.
bool StartsWith(std::string_view text, std::string_view head)
{
    if (text.size() < head.size()) return false;
    for (size_t i = 0; i < head.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != head[i]) return false;
    return true;
}

std::string PercentDecoded(std::string_view text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// postgresql://user:secret@host/db?key=value&...: the secret of the user
// part, and the value of every secret key of the query, however encoded.
std::string RedactedUri(std::string out)
{
    const size_t authority = out.find("://") + 3;
    size_t query = out.find('?', authority);
    const size_t path = out.find('/', authority);
    // The last '@' ends the credentials, even when the secret holds one.
    const size_t at =
        out.rfind('@', std::min(path, query) == std::string::npos ? std::string::npos : std::min(path, query) - 1);
    if (at != std::string::npos && at >= authority) {
        const size_t colon = out.find(':', authority);
        if (colon != std::string::npos && colon < at) {
            out.replace(colon + 1, at - colon - 1, "***");
            query = out.find('?', authority);
        }
    }
    if (query == std::string::npos) return out;
    for (size_t start = query + 1; start < out.size();) {
        size_t end = out.find('&', start);
        if (end == std::string::npos) end = out.size();
        const size_t eq = out.find('=', start);
        if (eq != std::string::npos && eq < end && IsSecretKeyword(PercentDecoded(out.substr(start, eq - start)))) {
            out.replace(eq + 1, end - eq - 1, "***");
            end = eq + 4;
        }
        start = end + 1;
    }
    return out;
}

// key = value pairs as the client library reads them: blanks around '=',
// values plain or in single quotes, a backslash escaping the next character.
std::string RedactedKeyValues(std::string out)
{
    auto blank = [&](size_t i) { return i < out.size() && std::isspace(static_cast<unsigned char>(out[i])); };
    size_t i = 0;
    while (i < out.size()) {
        while (blank(i)) ++i;
        const size_t key = i;
        while (i < out.size() && out[i] != '=' && !blank(i)) ++i;
        const std::string keyword = out.substr(key, i - key);
        while (blank(i)) ++i;
        if (i >= out.size() || out[i] != '=') break;  // not key=value text
        ++i;
        while (blank(i)) ++i;
        const size_t value = i;
        if (i < out.size() && out[i] == '\'') {
            for (++i; i < out.size() && out[i] != '\''; ++i)
                if (out[i] == '\\') ++i;
            if (i < out.size()) ++i;
        } else {
            for (; i < out.size() && !blank(i); ++i)
                if (out[i] == '\\') ++i;
        }
        i = std::min(i, out.size());
        if (IsSecretKeyword(keyword)) {
            out.replace(value, i - value, "***");
            i = value + 3;
        }
    }
    return out;
}

}  // namespace

Status CheckLocation(std::string_view text)
{
    const Location where = ParseLocation(text);
    if (where.kind == Location::Kind::Postgres) return Ok();
    // A file path may hold ':' and '=' after its first '/': "./a:b.db" names
    // the file a:b.db, where "a:b.db" could be a scheme.
    const std::string_view head = std::string_view(where.target).substr(0, where.target.find('/'));
    if (!where.target.empty() && head.find_first_of(":=") == std::string_view::npos) return Ok();
    return Error{"not a ledger location: expected a file path, sqlite:PATH, or a postgresql:// or postgres:// URI"
                 " (write ./NAME for a file whose name holds ':' or '=')"};
}

Location ParseLocation(std::string_view text)
{
    // The client library knows the scheme only in lower case.
    for (std::string_view scheme : {"postgresql://", "postgres://"})
        if (StartsWith(text, scheme))
            return {Location::Kind::Postgres, std::string(scheme) + std::string(text.substr(scheme.size()))};
    return {Location::Kind::Sqlite, std::string(StartsWith(text, "sqlite:") ? text.substr(7) : text)};
}

std::string Redacted(std::string_view location)
{
    const Location where = ParseLocation(location);
    if (where.kind == Location::Kind::Postgres) return ConfirmRedacted(where.target, RedactedUri(where.target));
    return ConfirmRedacted(location, RedactedKeyValues(std::string(location)));
}

std::string NoLedgerMessage(std::string_view location)
{
    const std::string shown = Redacted(location);
    return "ledger " + shown + " does not exist; create it with macstamp-ledger init " + shown;
}

Result<std::unique_ptr<Ledger>> OpenLedger(std::string_view location, OpenMode mode)
{
    if (Status valid = CheckLocation(location); !valid) return valid.error();
    const Location where = ParseLocation(location);
    if (where.kind == Location::Kind::Postgres) return OpenPostgresLedger(where.target, mode);
    return OpenSqliteLedger(where.target, mode);
}

}  // namespace ledger
