// macstamp-ledger as a program, on ledger files filled through the library.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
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

// Who may read a ledger made with its owner-and-group layout, while no
// station writes: a member of the group, and anyone from read-only media,
// read it whole, without its -shm index and told so; a stranger is told
// the file's permissions stop him, not that it is no ledger.
TEST_F(LedgerTool, ReadersWithoutWriteAccessReadTheLedger)
{
    if (geteuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0 || access("/usr/bin/unshare", X_OK) != 0)
        GTEST_SKIP() << "needs root, setpriv and unshare";
    TwoRecords();
    const RunResult whole = Tool({"list", "--format", "csv"});
    ASSERT_EQ(whole.status, 0) << whole.err;
    db_.reset();  // the last writer gone takes its -wal and -shm files along
    const std::string root = path_.substr(0, path_.rfind('/', path_.rfind('/') - 1));
    ASSERT_EQ(chmod(root.c_str(), 0755), 0);  // the tests' root, private to root

    constexpr gid_t kBenchGroup = 4321;
    const std::vector<std::string> as_member = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                                "--groups=" + std::to_string(kBenchGroup)};
    const std::vector<std::string> as_stranger = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                                  "--clear-groups"};
    // Root on a read-only bind mount, its name full of what a URI would read
    // as parameters.
    const std::vector<std::string> from_read_only_mount = {
        "/usr/bin/unshare", "-m", "/bin/sh", "-c", "mount --bind -o ro \"$1\" \"$2\" && shift 2 && exec \"$@\"", "sh"};
    const std::string notice =
        ": read as it lies on disk, since its -shm index cannot be made here; what a station writes meanwhile is not "
        "seen\n";
    struct Case {
        const char *name;
        const std::vector<std::string> &as;
        mode_t dir_mode, file_mode;
        int status;
        bool listed;
        std::string err;  // after "macstamp-ledger: ledger PATH"
    } cases[] = {
        {"member of the group", as_member, 0750, 0640, 0, true, notice},
        {"read-only mount", from_read_only_mount, 0750, 0640, 0, true, notice},
        {"stranger, directory closed", as_stranger, 0750, 0640, 1, false, ": PATH: Permission denied\n"},
        {"stranger, file closed", as_stranger, 0755, 0640, 1, false, ": PATH: Permission denied\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = test::temp_dir() + "/bench ?immutable=0&mode=rwc#%41";
        ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
        std::string file = test::write_file(dir + "/ledger.db", test::read_file(path_));
        ASSERT_EQ(chown(dir.c_str(), 0, kBenchGroup), 0);
        ASSERT_EQ(chown(file.c_str(), 0, kBenchGroup), 0);
        ASSERT_EQ(chmod(dir.c_str(), c.dir_mode), 0);
        ASSERT_EQ(chmod(file.c_str(), c.file_mode), 0);
        std::vector<std::string> args(c.as.begin() + 1, c.as.end());
        if (&c.as == &from_read_only_mount) {
            const std::string mount = test::temp_dir() + "/media ?mode=rw";
            ASSERT_EQ(mkdir(mount.c_str(), 0755), 0);
            args.insert(args.end(), {dir, mount});
            file = mount + "/ledger.db";
        }
        args.insert(args.end(), {MACSTAMP_LEDGER_PATH, "--ledger", file, "list", "--format", "csv"});
        RunResult r = test::run_program(c.as.front(), args);
        std::string err = c.err;
        if (const size_t at = err.find("PATH"); at != std::string::npos) err.replace(at, 4, file);
        EXPECT_EQ(r.out, c.listed ? whole.out : "");
        EXPECT_EQ(r.err, "macstamp-ledger: ledger " + file + err);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(access((file + "-shm").c_str(), F_OK), 0);
    }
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
    const std::string into = test::temp_dir() + "/into.db";
    ASSERT_NE(Open(into), nullptr);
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
            {"copy", path_, into},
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

    // No command but init makes a ledger: a mistyped path is said, not started.
    const std::string dir = test::temp_dir();
    const std::string missing = dir + "/none/ledger.db";
    const std::string made = dir + "/made.db";
    ASSERT_TRUE(ledger::OpenLedger(made, ledger::OpenMode::Create));
    const std::string said =
        "macstamp-ledger: ledger " + missing + " does not exist; create it with macstamp-ledger init " + missing;
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"--ledger", missing, "list"}, said + "\n"},
        {{"--ledger", missing, "show", "1"}, said + "\n"},
        {{"--ledger", missing, "backup", "1"}, said + "\n"},
        {{"--ledger", missing, "stats"}, said + "\n"},
        {{"--ledger", missing, "release", kMac, "--reason", "scrapped"}, said + "\n"},
        {{"copy", made, missing}, said + "; nothing copied\n"},
    };
    for (const auto &c : cases) {
        RunResult r = test::run_program(MACSTAMP_LEDGER_PATH, c.args);
        EXPECT_EQ(r.status, 1) << c.args[2];
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(access(missing.c_str(), F_OK), 0) << c.args[2];
    }

    RunResult help = test::run_program(MACSTAMP_LEDGER_PATH, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: macstamp-ledger --ledger LOCATION COMMAND [OPTIONS]\n", 0), 0u);
}

// init is the one command that makes a ledger; it takes one already there as
// it is, and refuses a file that holds something else.
TEST(LedgerToolAlone, InitMakesTheLedgerAndAdoptsNothingElse)
{
    const std::string dir = test::temp_dir();
    const std::string nested = dir + "/macstamp/ledger.db";
    const std::string named = dir + "/named.db";
    const std::string empty = test::write_file(dir + "/empty.db", "");
    const struct {
        const char *name;
        std::vector<std::string> args;
        int status;
        std::string out, err;
    } cases[] = {
        {"operand", {"init", nested}, 0, "ledger " + nested + " ready\n", ""},
        {"--ledger", {"--ledger", "sqlite:" + named, "init"}, 0, "ledger sqlite:" + named + " ready\n", ""},
        {"again", {"init", nested}, 0, "ledger " + nested + " ready\n", ""},
        {"empty file",
         {"init", empty},
         1,
         "",
         "macstamp-ledger: ledger " + empty + ": " + empty + " is not a macstamp ledger\n"},
        {"not a location",
         {"init", "sqlite::memory:"},
         2,
         "",
         "macstamp-ledger: sqlite::memory:: not a ledger location: expected a file path, sqlite:PATH, or a "
         "postgresql:// or postgres:// URI (write ./NAME for a file whose name holds ':' or '=') (see --help)\n"},
        {"two ledgers",
         {"init", nested, named},
         2,
         "",
         "macstamp-ledger: init takes one LOCATION, as its operand or with --ledger (see --help)\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult r = test::run_program(MACSTAMP_LEDGER_PATH, c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
    EXPECT_EQ(test::read_file(empty), "");
    struct stat st;
    ASSERT_EQ(stat((dir + "/macstamp").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0750u);
    ASSERT_EQ(stat(nested.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // Only the ledgers themselves: nothing left of how they were made.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir + "/macstamp"), {}), 1);
    const RunResult listed = test::run_program(MACSTAMP_LEDGER_PATH, {"--ledger", nested, "list"});
    EXPECT_EQ(listed.status, 0) << listed.err;
}

}  // namespace
