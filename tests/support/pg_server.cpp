/*
 * Finds a PostgreSQL server through a state file and gives tests databases of their own on it. Get
 * reads that file once per process and hands out one shared PgServer, or null with a reason.
 * FreshDatabase creates a database and returns its URI, on which NewTableLedger builds a ledger
 * plus a second connection for direct access to the tables.
 */
#include "support/pg_server.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "ledger/postgresql/pg_connection.h"
#include "support/cli.h"

namespace test {

namespace {

// Matches the key only at the start of a line: in "dir=/tmp/x\nuser=me", "user" is found at offset
// 11 and gives "me". A missing key and an empty value both give "".
std::string Field(const std::string &text, const std::string &key)
{
    const std::string prefix = key + "=";
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        if (text.compare(at, prefix.size(), prefix) == 0)
            return text.substr(at + prefix.size(), end - at - prefix.size());
        at = end + 1;
    }
    return "";
}

// A script that outlasts its 120 seconds is killed, and its status of -1 counts as failure.
bool Script(const char *action)
{
    RunResult r = run_program("/bin/bash", {MACSTAMP_PG_SCRIPT, action, MACSTAMP_PG_STATE}, "", 120);
    return r.status == 0;
}

}  // namespace

bool InCi()
{
    const char *ci = std::getenv("CI");
    return ci != nullptr && (std::string(ci) == "true" || std::string(ci) == "1");
}

// Failure is cached like success, and why is set only when null is returned.
const PgServer *PgServer::Get(std::string &why)
{
    static PgServer server;
    static std::string reason;
    static bool loaded = false;
    if (!loaded) {
        loaded = true;
        const std::string state = read_file(MACSTAMP_PG_STATE);
        server.dir_ = Field(state, "dir");
        server.user_ = Field(state, "user");
        if (state.empty())
            reason = "no PostgreSQL server: the pg_server fixture did not run";
        else if (server.dir_.empty())
            reason = "no PostgreSQL server: " + Field(state, "unavailable");
    }
    if (server.dir_.empty()) {
        why = reason;
        return nullptr;
    }
    return &server;
}

// The host is a directory given in the query, so libpq connects through the Unix socket there.
std::string PgServer::Uri(const std::string &database) const
{
    return "postgresql://" + user_ + "@/" + database + "?host=" + dir_;
}

std::string PgServer::FreshDatabase(const std::string &hint, const std::string &encoding) const
{
    static int serial = 0;
    std::string name = "t";
    for (char c : hint) name += std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c)) : '_';
    // The hint is cut before the process id and serial are added, so a long one cannot push them
    // past PostgreSQL's 63-byte limit on names. "Stuck-Bit" in process 1234 gives
    // "tstuck_bit_1234_0" at first.
    name = name.substr(0, 40) + "_" + std::to_string(getpid()) + "_" + std::to_string(serial++);

    auto opened = ledger::pg::PgConnection::Open(Uri("postgres"));
    if (!opened) return "";
    std::unique_ptr<ledger::pg::PgConnection> admin = std::move(opened.value());
    // Names cannot be bound parameters; this one is built from [a-z0-9_] only.
    admin->Exec("DROP DATABASE IF EXISTS " + name);
    // A test's own constant, never outside text: a database in another
    // encoding is made from the template that holds no text yet.
    const std::string in = encoding.empty() ? "" : " ENCODING '" + encoding + "' TEMPLATE template0";
    if (!admin->Exec("CREATE DATABASE " + name + in).Ok()) return "";
    return Uri(name);
}

std::unique_ptr<ledger::pg::PgConnection> Connect(const std::string &location)
{
    auto opened = ledger::pg::PgConnection::Open(location);
    if (!opened) {
        ADD_FAILURE() << location << ": " << opened.error().message;
        return nullptr;
    }
    return std::move(opened.value());
}

TableLedger NewTableLedger(const PgServer &server, const std::string &hint)
{
    const std::string location = server.FreshDatabase(hint);
    if (location.empty()) return {};
    auto opened = ledger::OpenLedger(location, ledger::OpenMode::Create);
    if (!opened) {
        ADD_FAILURE() << location << ": " << opened.error().message;
        return {};
    }
    auto admin = Connect(location);
    if (admin == nullptr) return {};
    // The setting holds for this session only: ordinary triggers stop firing here, while the
    // ledger's own connection still meets them.
    if (!admin->Exec("SET session_replication_role = replica").Ok()) {
        ADD_FAILURE() << "the test's connection cannot set the ledger's rules aside";
        return {};
    }
    return {std::move(*opened), std::move(admin)};
}

// Get goes on returning the server while it is halted, since it looks only at the cached
// directory.
bool PgServer::Halt() const { return Script("halt"); }
bool PgServer::Resume() const { return Script("resume"); }

}  // namespace test
