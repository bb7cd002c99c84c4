// Eight stations of a line, each its own process and bench PC, programming
// against one PostgreSQL ledger at the same moment.
#include <gtest/gtest.h>

#include <regex>

#include "ledger/ledger.h"
#include "stations.h"
#include "support/ledger_facts.h"
#include "support/pg_server.h"

namespace {

constexpr int kStations = 8;
const std::string kPrompt = "Please scan MAC for LAN 1: ";

// Reads the address's records through a separate read-only opening. A failure is reported and
// gives an empty list, so callers check the size before they index.
std::vector<ledger::Record> RecordsOf(const std::string &location, const std::string &mac)
{
    auto opened = ledger::OpenLedger(location, ledger::OpenMode::ReadOnly);
    EXPECT_TRUE(opened) << (opened ? "" : opened.error().message);
    if (!opened) return {};
    ledger::ListFilter filter;
    filter.mac = mac;
    auto records = opened.value()->List(filter);
    EXPECT_TRUE(records);
    return records ? *records : std::vector<ledger::Record>{};
}

// The reservation in the shared ledger must pick one winner among eight processes. Which station
// wins is open, so the checks count winners and accept any station's name in a refusal.
TEST(Stations, EightRacingForOneAddressProgramOneBoard)
{
    PG_SERVER_OR_END(server);
    const std::string location = test::NewLedger(server->FreshDatabase("race_one"));
    const auto stations = test::MakeStations(kStations);
    // Each operator scans the same label, then gives up at the second prompt.
    const auto runs = test::ProgramAtOnce(stations, location, std::vector<std::string>(kStations, "0030489A0001\n"));

    int programmed = 0;
    // The range station-[0-7] goes with kStations = 8 and has to change with it. The second line
    // comes from the second prompt, where the typed input has run out.
    const std::regex refusal(
        "macstamp: 00:30:48:9A:00:01 was programmed at station-[0-7] on [0-9T:Z-]+ \\(adapter 00:03\\.0, record "
        "[0-9]+\\); scan this board's own label\n"
        "macstamp: no MAC address entered; nothing written\n");
    for (size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(stations[i].name + ": " + runs[i].err);
        const std::string said = test::LedgerLine(location, stations[i].name);
        // An ASSERT, because the check of the refusal below cuts said.size() characters off the
        // front and needs this prefix to be there.
        ASSERT_EQ(runs[i].err.rfind(said, 0), 0u);
        if (runs[i].status == 0) {
            ++programmed;
            EXPECT_EQ(runs[i].err, said);
            continue;
        }
        EXPECT_EQ(runs[i].status, 1);
        EXPECT_TRUE(std::regex_match(runs[i].err.substr(said.size()), refusal));
        EXPECT_EQ(test::Count(runs[i].out, kPrompt), 2) << "asked again after the refusal";
    }
    EXPECT_EQ(programmed, 1);

    const auto records = RecordsOf(location, "00:30:48:9A:00:01");
    // Refused attempts are recorded too, so one address has eight records: one programmed and
    // seven refused.
    ASSERT_EQ(records.size(), static_cast<size_t>(kStations));
    // Zero stands for no winner found, as record ids start at 1.
    int64_t winner = 0;
    for (const auto &r : records)
        if (r.closing && r.closing->outcome == ledger::Outcome::Programmed) winner = r.id;
    ASSERT_NE(winner, 0);
    // Each loser must name the winner's record as the one that blocked it, not another loser's.
    for (const auto &r : records) {
        if (r.id == winner) continue;
        EXPECT_EQ(r.closing->outcome, ledger::Outcome::Refused);
        EXPECT_EQ(r.blocked_by, winner);
    }
}

TEST(Stations, EightWithTheirOwnAddressesAllProgram)
{
    PG_SERVER_OR_END(server);
    const std::string location = test::NewLedger(server->FreshDatabase("race_apart"));
    const auto stations = test::MakeStations(kStations);
    std::vector<std::string> labels;
    // Station 3 types 0030489A0103, which the ledger holds as 00:30:48:9A:01:03. The fixed "0"
    // before the index gives a twelve-digit address only for indexes 0 to 9.
    for (int i = 0; i < kStations; ++i) labels.push_back("0030489A01" + std::string("0") + std::to_string(i) + "\n");
    const auto runs = test::ProgramAtOnce(stations, location, labels);
    for (size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(runs[i].status, 0) << stations[i].name << ": " << runs[i].err;
        EXPECT_EQ(runs[i].err, test::LedgerLine(location, stations[i].name));
        // Exactly one record per address, closed as programmed under the station that typed it,
        // shows that simultaneous runs did not mix up their records.
        const auto records = RecordsOf(location, "00:30:48:9A:01:0" + std::to_string(i));
        ASSERT_EQ(records.size(), 1u) << stations[i].name;
        EXPECT_EQ(records[0].facts.station, stations[i].name);
        EXPECT_EQ(records[0].closing->outcome, ledger::Outcome::Programmed);
    }
}

TEST(Stations, UnreachableServerRefusesBeforeThePrompt)
{
    PG_SERVER_OR_END(server);
    const auto stations = test::MakeStations(1);
    // A host that starts with a slash is a directory for a Unix socket to libpq. No server listens
    // in this temporary directory, so connecting fails without touching the network. The password
    // is there to check that the message masks it.
    const std::string nowhere = "postgresql://bench:s3cret@/ledger?host=" + test::temp_dir();
    const test::RunResult r = test::ProgramRun(stations[0], nowhere, "0030489A0001\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "") << "no banner, no prompt";
    // One newline means one line of error: the masked location at the start, the assurance that
    // nothing was written at the end.
    EXPECT_EQ(test::Count(r.err, "\n"), 1) << r.err;
    EXPECT_EQ(r.err.rfind("macstamp: ledger postgresql://bench:***@/ledger?host=", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("; nothing written\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("s3cret"), std::string::npos) << r.err;
}

}  // namespace
