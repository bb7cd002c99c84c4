// macstamp-ledger as a program, on ledger files filled through the library.
#include <unistd.h>

#include <algorithm>
#include <set>

#include <nlohmann/json.hpp>

#include "ledger_fixture.h"

namespace {

using ledger::Outcome;
using test::Facts;
using test::RunResult;

const std::string kMac = "00:30:48:A1:B2:C3";

class LedgerTool : public test::LedgerTest {
protected:
    RunResult Tool(std::vector<std::string> args)
    {
        args.insert(args.begin(), {"--ledger", path_});
        return test::run_program(MACSTAMP_LEDGER_PATH, args);
    }

    // Record 1 programmed kMac over a board that held 64 words counting up;
    // record 2 was refused it on another station.
    void TwoRecords()
    {
        std::string image;
        for (int i = 0; i < 64; ++i)
            image += (i ? " " : "") + std::string(4 - std::to_string(i).size(), '0') + std::to_string(i);
        ledger::RunFacts f = Facts(image);
        f.eeprom_words = 64;
        auto r = db_->Reserve(f, kMac, "02:00:00:00:00:01");
        ASSERT_TRUE(r && r->Granted());
        ASSERT_TRUE(db_->Close(r->record_id, test::Closed(Outcome::Programmed, 64)));
        ASSERT_FALSE(db_->Reserve(Facts("FFFF FFFF FFFF", "bench, 2"), kMac, "02:00:00:00:00:02")->Granted());
    }
};

TEST_F(LedgerTool, ListsAsTableCsvAndJson)
{
    TwoRecords();
    RunResult table = Tool({"list"});
    EXPECT_EQ(table.status, 0) << table.err;
    EXPECT_EQ(table.out,
              "id  started               station   adapter  device     mac                outcome     word  status\n"
              "1   2026-12-16T08:00:00Z  bench-1   00:03.0  8086:1229  00:30:48:A1:B2:C3  programmed  64    0\n"
              "2   2026-12-16T08:00:00Z  bench, 2  00:03.0  8086:1229  00:30:48:A1:B2:C3  refused     0     -\n");

    RunResult csv = Tool({"list", "--outcome", "refused", "--format", "csv"});
    EXPECT_EQ(csv.out, "id,started,station,adapter,device,mac,outcome,word,status\n"
                       "2,2026-12-16T08:00:00Z,\"bench, 2\",00:03.0,8086:1229,00:30:48:A1:B2:C3,refused,0,-\n");

    RunResult json = Tool({"list", "--mac", "003048a1b2c3", "--station", "bench-1", "--format=json"});
    auto doc = nlohmann::json::parse(json.out);
    ASSERT_EQ(doc.size(), 1u);
    EXPECT_EQ(doc[0]["id"], 1);
    EXPECT_EQ(doc[0]["landed"], true);
    EXPECT_EQ(doc[0]["outcome"], "programmed");

    EXPECT_EQ(Tool({"list", "--since", "2026-12-17"}).out,
              "id  started  station  adapter  device  mac  outcome  word  status\n");
}

TEST_F(LedgerTool, BackupIsAnEepFileOfThePreviousImage)
{
    TwoRecords();
    RunResult r = Tool({"backup", "1"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string expected;
    for (int i = 0; i < 64; ++i) {
        char w[8];
        std::snprintf(w, sizeof w, "%04d%s", i, i % 8 == 7 ? "\n" : " ");
        expected += w;
    }
    EXPECT_EQ(r.out, expected);
}

TEST_F(LedgerTool, ShowsOneRecordWithItsReleases)
{
    TwoRecords();
    RunResult released = Tool({"release", "00:30:48:a1:b2:c3", "--reason", "board scrapped", "--station", "repair"});
    EXPECT_EQ(released.status, 0) << released.err;
    EXPECT_EQ(released.out, kMac + " released (release 1, records up to 1)\n");

    RunResult shown = Tool({"show", "1", "--format", "json"});
    auto doc = nlohmann::json::parse(shown.out);
    EXPECT_EQ(doc["mac"], kMac);
    EXPECT_EQ(doc["released_by"][0]["reason"], "board scrapped");
    EXPECT_EQ(doc["released_by"][0]["station"], "repair");

    RunResult table = Tool({"show", "2"});
    EXPECT_NE(table.out.find("outcome:         refused\n"), std::string::npos) << table.out;
    EXPECT_NE(table.out.find("blocked_by:      1\nended_at:"), std::string::npos) << table.out;

    // Released once, the address is held by no board: nothing more to release.
    RunResult again = Tool({"release", kMac, "--reason", "twice"});
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.err, "macstamp-ledger: " + kMac + " is on no board in the ledger; nothing released\n");
}

TEST_F(LedgerTool, StatsPerDayAndStation)
{
    TwoRecords();
    RunResult r = Tool({"stats", "--format", "csv"});
    EXPECT_EQ(r.out, "day,station,programmed,failed,refused,boards,first_pass,yield\n"
                     "2026-12-16,\"bench, 2\",0,0,1,0,0,-\n"
                     "2026-12-16,bench-1,1,0,0,1,1,100.0\n");
    RunResult by = Tool({"stats", "--by", "outcome,device", "--until", "2026-12-16"});
    EXPECT_EQ(by.out, "outcome     device     programmed  failed  refused  boards  first_pass  yield\n"
                      "programmed  8086:1229  1           0       0        1       1           100.0\n"
                      "refused     8086:1229  0           0       1        0       0           -\n");
    RunResult nothing = Tool({"stats", "--by", "outcome", "--until", "2026-12-15", "--format", "json"});
    EXPECT_EQ(nothing.out, "[]\n");
}

// The block commands on the command line; what a block holds and refuses is
// the blocks table's.
TEST_F(LedgerTool, AddsListsAndRetiresBlocks)
{
    TwoRecords();
    RunResult added = Tool({"block", "add", "00:30:48:a1:b2:c0/44", "--name", "line A"});
    EXPECT_EQ(added.status, 0) << added.err;
    EXPECT_EQ(added.out, "block \"line A\" added: 00:30:48:A1:B2:C0/44, 16 addresses\n");
    // kMac (...:C3) is on a board. The rate counts the week before now, so
    // it is the blocks table's to check, against a time of its own.
    RunResult listed = Tool({"block", "list", "--format", "json"});
    EXPECT_EQ(listed.status, 0) << listed.err;
    const auto doc = nlohmann::json::parse(listed.out);
    ASSERT_EQ(doc.size(), 1u);
    EXPECT_EQ(doc[0]["name"], "line A");
    EXPECT_EQ(doc[0]["block"], "00:30:48:A1:B2:C0/44");
    EXPECT_EQ(doc[0]["size"], 16);
    EXPECT_EQ(doc[0]["used"], 1);
    EXPECT_EQ(doc[0]["free"], 15);
    EXPECT_EQ(doc[0]["next_free"], "00:30:48:A1:B2:C0");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    } refused[] = {
        {{"block", "add", "00:30:48:A1:B2:00/40", "--name", "line B"},
         1,
         "macstamp-ledger: 00:30:48:A1:B2:00/40 overlaps block \"line A\" (00:30:48:A1:B2:C0/44)\n"},
        {{"block", "add", "00:30:48:A1:B2:D0/44"}, 2, "macstamp-ledger: block add needs --name NAME (see --help)\n"},
        {{"block", "add", "00:30:48:A1:B2:D1/44", "--name", "x"},
         2,
         "macstamp-ledger: 00:30:48:A1:B2:D1/44 has address bits set beyond its prefix (see --help)\n"},
        {{"block", "drop", "x"}, 2, "macstamp-ledger: block takes add PREFIX/LEN, list or retire NAME (see --help)\n"},
        {{"block", "retire", "line B"}, 1, "macstamp-ledger: no block named \"line B\" in use\n"},
    };
    for (const Case &c : refused) {
        RunResult r = Tool(c.args);
        EXPECT_EQ(r.status, c.status) << c.args[1];
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
    RunResult retired = Tool({"block", "retire", "line A"});
    EXPECT_EQ(retired.out, "block \"line A\" retired\n");
    EXPECT_EQ(Tool({"block", "list"}).out, "name  block  size  used  free  next_free  per_day  days_left\n");
}

TEST_F(LedgerTool, RefusesWhatItCannotDo)
{
    TwoRecords();
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    } cases[] = {
        {{"frob"}, 2, "macstamp-ledger: unknown command frob (see --help)\n"},
        {{"list", "--reason", "x"}, 2, "macstamp-ledger: --reason does not go with list (see --help)\n"},
        {{"list", "--since", "yesterday"},
         2,
         "macstamp-ledger: --since takes a UTC date or time, 2026-12-16 or 2026-12-16T08:00:00Z (see --help)\n"},
        {{"list", "--outcome", "done"}, 2, "macstamp-ledger: unknown outcome done (see --help)\n"},
        {{"list", "--format", "xml"}, 2, "macstamp-ledger: --format must be table, csv or json (see --help)\n"},
        {{"show", "x1"}, 2, "macstamp-ledger: not a record number: x1 (see --help)\n"},
        {{"show", "7"}, 1, "macstamp-ledger: no record 7\n"},
        {{"release", kMac}, 2, "macstamp-ledger: release needs --reason TEXT (see --help)\n"},
        {{"release", "00304", "--reason", "x"}, 2, "macstamp-ledger: not a MAC address: 00304 (see --help)\n"},
        {{"list", "--mac"}, 2, "macstamp-ledger: --mac needs a value (see --help)\n"},
        {{"stats", "--by", "day,week"},
         2,
         "macstamp-ledger: --by takes hour, day, station, template, device or outcome, each once, joined by commas "
         "(see "
         "--help)\n"},
        {{"stats", "--by", "day,day"},
         2,
         "macstamp-ledger: --by takes hour, day, station, template, device or outcome, each once, joined by commas "
         "(see "
         "--help)\n"},
    };
    for (const Case &c : cases) {
        RunResult r = Tool(c.args);
        EXPECT_EQ(r.status, c.status) << c.args[0];
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(LedgerTool, PeriodsAreRealDatesAndTimes)
{
    // Records 1 to 5 started around the day of 2026-12-16.
    const std::string starts[] = {"2026-12-15T23:59:59Z", "2026-12-16T00:00:00Z", "2026-12-16T08:00:00Z",
                                  "2026-12-16T23:59:59Z", "2026-12-17T00:00:00Z"};
    for (int i = 0; i < 5; ++i) {
        ledger::RunFacts f = Facts();
        f.started_at = starts[i];
        const std::string n = std::to_string(i + 1);
        auto r = db_->Reserve(f, "00:30:48:00:00:0" + n, "02:00:00:00:00:0" + n);
        ASSERT_TRUE(r && r->Granted());
        ASSERT_TRUE(db_->Close(r->record_id, test::Closed(Outcome::Programmed, 3)));
    }
    const std::string usage = " takes a UTC date or time, 2026-12-16 or 2026-12-16T08:00:00Z (see --help)\n";
    struct Case {
        std::vector<std::string> args;
        std::string ids;  // the records listed, or the refusal
    } cases[] = {
        {{"--since", "2026-12-16"}, "2 3 4 5"},
        {{"--until", "2026-12-16"}, "1 2 3 4"},
        {{"--since", "2026-12-16", "--until", "2026-12-16"}, "2 3 4"},
        {{"--since", "2026-12-16T08:00:00Z", "--until", "2026-12-16T08:00:00Z"}, "3"},
        {{"--until", "2026-12-15T23:59:59Z"}, "1"},
        {{"--since", "2028-02-29"}, ""},
        {{"--since", "2026-19-99T99:99:99Z"}, "--since" + usage},
        {{"--until", "2026-02-29"}, "--until" + usage},
        {{"--until", "2026-1-16"}, "--until" + usage},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args = {"list", "--format", "json"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        RunResult r = Tool(args);
        if (c.ids.rfind("--", 0) == 0) {
            EXPECT_EQ(r.status, 2) << c.args[1];
            EXPECT_EQ(r.err, "macstamp-ledger: " + c.ids) << c.args[1];
            continue;
        }
        ASSERT_EQ(r.status, 0) << c.args[1] << ": " << r.err;
        std::string ids;
        for (const auto &record : nlohmann::json::parse(r.out))
            ids += (ids.empty() ? "" : " ") + std::to_string(record["id"].get<int>());
        EXPECT_EQ(ids, c.ids) << c.args[1];
    }
    EXPECT_EQ(Tool({"stats", "--since", "2026-12-16", "--until", "2026-12-16", "--format", "csv"}).out,
              "day,station,programmed,failed,refused,boards,first_pass,yield\n2026-12-16,bench-1,3,0,0,3,3,100.0\n");
    EXPECT_EQ(Tool({"stats", "--until", "2026-13-01"}).err, "macstamp-ledger: --until" + usage);
}

// Text that reached the ledger from a station or an operator, and how each
// output must show it, written from the escaping rule (controls as \xNN, \n,
// \t, \r), the CSV rule (a formula's first character behind a ') and JSON's
// (a byte that is no UTF-8 becomes U+FFFD).
struct Hostile {
    std::string raw;
    std::string table;
    std::string csv;
    std::string json;
};

const Hostile kHostile[] = {
    {"\x1b[2Jwiped", "\\x1B[2Jwiped", "\x1b[2Jwiped", "\x1b[2Jwiped"},
    {"\x1b]0;owned\x07", "\\x1B]0;owned\\x07", "\x1b]0;owned\x07", "\x1b]0;owned\x07"},
    {"ring\x07", "ring\\x07", "ring\x07", "ring\x07"},
    {"b1\n9   forged", "b1\\n9   forged", "\"b1\n9   forged\"", "b1\n9   forged"},
    {"\xc2\x9b"
     "31mred",
     "\\xC2\\x9B31mred",
     "\xc2\x9b"
     "31mred",
     "\xc2\x9b"
     "31mred"},
    {"st\xff\xfe", "st\xff\xfe", "st\xff\xfe", "st\xef\xbf\xbd\xef\xbf\xbd"},
    {"=HYPERLINK(\"x\")", "=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\"", "=HYPERLINK(\"x\")"},
    {"@SUM(1)", "@SUM(1)", "'@SUM(1)", "@SUM(1)"},
    {"\tcmd", "\\tcmd", "'\tcmd", "\tcmd"},
};

// No byte that would act on a terminal: only printable text and line ends.
bool TerminalSafe(const std::string &out)
{
    for (size_t i = 0; i < out.size(); ++i) {
        const auto c = static_cast<unsigned char>(out[i]);
        if ((c < 0x20 && c != '\n') || c == 0x7F) return false;
        if (c == 0xC2 && i + 1 < out.size() && static_cast<unsigned char>(out[i + 1]) < 0xA0 &&
            static_cast<unsigned char>(out[i + 1]) >= 0x80)
            return false;
    }
    return true;
}

size_t Lines(const std::string &out) { return static_cast<size_t>(std::count(out.begin(), out.end(), '\n')); }

TEST_F(LedgerTool, TextFromTheLedgerIsShownSafely)
{
    // Record i + 1 carries kHostile[i] as its station, template path, and the
    // station and reason of its address's release.
    const size_t n = std::size(kHostile);
    for (size_t i = 0; i < n; ++i) {
        const std::string &raw = kHostile[i].raw;
        const std::string mac = "00:30:48:00:00:0" + std::to_string(i + 1);
        ledger::RunFacts f = Facts("FFFF FFFF FFFF", raw);
        f.template_path = raw;
        auto r = db_->Reserve(f, mac, "02:00:00:00:00:01");
        ASSERT_TRUE(r && r->Granted());
        ASSERT_TRUE(db_->Close(r->record_id, test::Closed(Outcome::Programmed, 3)));
        ASSERT_TRUE(db_->ReleaseAddress(mac, raw, raw, "2026-12-16T09:00:00Z"));
    }
    RunResult list = Tool({"list"});
    RunResult stats = Tool({"stats"});
    for (const RunResult &table : {list, stats}) {
        EXPECT_EQ(table.status, 0) << table.err;
        EXPECT_TRUE(TerminalSafe(table.out)) << table.out;
        EXPECT_EQ(Lines(table.out), n + 1) << table.out;
    }
    const std::string list_csv = Tool({"list", "--format", "csv"}).out;
    const std::string stats_csv = Tool({"stats", "--format", "csv"}).out;
    const RunResult list_json = Tool({"list", "--format", "json"});
    const RunResult stats_json = Tool({"stats", "--format", "json"});
    ASSERT_EQ(list_json.status, 0) << list_json.err;
    ASSERT_EQ(stats_json.status, 0) << stats_json.err;
    const nlohmann::json records = nlohmann::json::parse(list_json.out);
    std::set<std::string> stations;
    for (const auto &row : nlohmann::json::parse(stats_json.out)) stations.insert(row["station"].get<std::string>());
    for (size_t i = 0; i < n; ++i) {
        const Hostile &h = kHostile[i];
        SCOPED_TRACE(h.table);
        const std::string id = std::to_string(i + 1);
        EXPECT_NE(list.out.find("  " + h.table + "  "), std::string::npos);
        EXPECT_NE(stats.out.find("  " + h.table + "  "), std::string::npos);
        EXPECT_NE(list_csv.find("\n" + id + ",2026-12-16T08:00:00Z," + h.csv + ",00:03.0,"), std::string::npos);
        EXPECT_NE(stats_csv.find("\n2026-12-16," + h.csv + ",1,0,0,1,1,100.0\n"), std::string::npos) << stats_csv;
        EXPECT_EQ(records[i]["station"], h.json);
        EXPECT_EQ(records[i]["template_path"], h.json);
        EXPECT_EQ(stations.count(h.json), 1u);

        RunResult shown = Tool({"show", id});
        EXPECT_TRUE(TerminalSafe(shown.out)) << shown.out;
        EXPECT_NE(shown.out.find("station:         " + h.table + "\n"), std::string::npos) << shown.out;
        EXPECT_NE(shown.out.find("template_path:   " + h.table + "\n"), std::string::npos) << shown.out;
        EXPECT_NE(shown.out.find(" at " + h.table + ": " + h.table + "\n"), std::string::npos) << shown.out;
        RunResult shown_json = Tool({"show", id, "--format", "json"});
        ASSERT_EQ(shown_json.status, 0) << shown_json.err;
        EXPECT_EQ(nlohmann::json::parse(shown_json.out)["released_by"][0]["reason"], h.json);

        RunResult refused = Tool({"list", "--outcome", h.raw});
        EXPECT_EQ(refused.status, 2);
        EXPECT_EQ(refused.err, "macstamp-ledger: unknown outcome " + h.table + " (see --help)\n");
    }
}

// Standard output as a bench PC can leave it: a full disk, closed, or a pipe
// whose reader has gone away.
enum class Sink { Full, Closed, BrokenPipe };

RunResult ToolInto(Sink sink, const std::vector<std::string> &args)
{
    std::vector<std::string> shell = {"-c", "", MACSTAMP_LEDGER_PATH};
    shell.insert(shell.end(), args.begin(), args.end());
    if (sink == Sink::Full) shell[1] = "exec \"$0\" \"$@\" >/dev/full";
    if (sink == Sink::Closed) shell[1] = "exec \"$0\" \"$@\" >&-";
    if (sink != Sink::BrokenPipe) return test::run_program("/bin/bash", shell);
    int ends[2];
    if (pipe(ends) != 0) return {};
    close(ends[0]);
    shell[1] = "exec \"$0\" \"$@\" >&" + std::to_string(ends[1]);
    RunResult r = test::run_program("/bin/bash", shell);
    close(ends[1]);
    return r;
}

TEST_F(LedgerTool, EveryCommandFailsWhenItsOutputIsLost)
{
    TwoRecords();
    const std::string copy_to = test::temp_dir() + "/copy-";
    struct Sinks {
        Sink sink;
        std::string reason;
        std::string release;  // an address still on a board, one per sink
    } sinks[] = {
        {Sink::Full, "No space left on device", "00:30:48:00:00:01"},
        {Sink::Closed, "Bad file descriptor", "00:30:48:00:00:02"},
        {Sink::BrokenPipe, "Broken pipe", "00:30:48:00:00:03"},
    };
    for (const Sinks &s : sinks) Program(s.release);
    int copies = 0;
    for (const Sinks &s : sinks) {
        const std::vector<std::vector<std::string>> commands = {
            {"--ledger", path_, "list"},
            {"--ledger", path_, "list", "--format", "csv"},
            {"--ledger", path_, "list", "--format", "json"},
            {"--ledger", path_, "show", "1"},
            {"--ledger", path_, "show", "1", "--format", "csv"},
            {"--ledger", path_, "show", "1", "--format", "json"},
            {"--ledger", path_, "backup", "1"},
            {"--ledger", path_, "stats"},
            {"--ledger", path_, "stats", "--format", "csv"},
            {"--ledger", path_, "stats", "--format", "json"},
            {"--ledger", path_, "release", s.release, "--reason", "scrapped"},
            {"--ledger", copy_to + std::to_string(copies++) + ".db", "init"},
            {"copy", path_, copy_to + std::to_string(copies++) + ".db"},
            {"--help"},
        };
        // The broken pipe is the closed descriptor's case once SIGPIPE is set
        // aside; one command shows it.
        for (const auto &args : commands) {
            if (s.sink == Sink::BrokenPipe && args != commands.front()) break;
            RunResult r = ToolInto(s.sink, args);
            EXPECT_EQ(r.status, 1) << args[2] << " " << s.reason;
            EXPECT_EQ(r.err, "macstamp-ledger: cannot write the output: " + s.reason + "\n") << args[2];
        }
    }
}

TEST(LedgerToolAlone, NeedsAnExistingLedger)
{
    RunResult no_ledger = test::run_program(MACSTAMP_LEDGER_PATH, {"list"});
    EXPECT_EQ(no_ledger.status, 2);
    EXPECT_EQ(no_ledger.err, "macstamp-ledger: --ledger LOCATION is needed (see --help)\n");

    const std::string missing = test::temp_dir() + "/none.db";
    RunResult r = test::run_program(MACSTAMP_LEDGER_PATH, {"--ledger", missing, "stats"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "macstamp-ledger: ledger " + missing + ": " + missing + ": No such file or directory\n");
    EXPECT_NE(access(missing.c_str(), F_OK), 0);

    RunResult help = test::run_program(MACSTAMP_LEDGER_PATH, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: macstamp-ledger --ledger LOCATION COMMAND [OPTIONS]\n", 0), 0u);
}

}  // namespace
