// macstamp-ledger init and copy as a bench engineer uses them: a station's
// file into the line's server, what went across on stdout, and every failure
// on stderr with nothing copied.
#include <gtest/gtest.h>

#include "stations.h"
#include "support/ledger_facts.h"
#include "support/pg_server.h"

namespace {

test::RunResult Tool(const std::vector<std::string> &args)
{
    return test::run_program(MACSTAMP_LEDGER_PATH, args, "", 60);
}

// Follows a file ledger from two program runs through init and two copies to a listing on the
// server. It uses the tool's printed output throughout, so the wording and the counts are both
// checked.
TEST(LedgerToolPg, InitThenCopyAStationsFileIntoTheServer)
{
    PG_SERVER_OR_END(server);
    const std::string shared = server->FreshDatabase("tool_copy");
    const std::string file = test::NewLedger(test::temp_dir() + "/station.db");
    // A station's day: one board programmed, its label scanned again on a second.
    const auto stations = test::MakeStations(2);
    // The first run leaves one programmed record. The second leaves two, the refused address and
    // then the run that ended when its input ran out, which makes the 3 records expected from the
    // copy.
    ASSERT_EQ(test::ProgramRun(stations[0], file, "0030489A0001\n").status, 0);
    ASSERT_EQ(test::ProgramRun(stations[1], file, "0030489A0001\n").status, 1);

    const test::RunResult init = Tool({"--ledger", shared, "init"});
    EXPECT_EQ(init.status, 0) << init.err;
    EXPECT_EQ(init.out.rfind("ledger " + shared + " ready\n", 0), 0u) << init.out;

    // The tool reports a file ledger with the sqlite: prefix even though the command is given the
    // bare path.
    const std::string source = "sqlite:" + file;
    struct Step {
        const char *name;
        std::string out;
    } steps[] = {
        {"first copy", "3 records and 0 releases copied from " + source + " to " + shared + "\n"},
        {"second copy",
         "0 records and 0 releases copied from " + source + " to " + shared + "; 3 copied before, left out\n"},
    };
    // The same command runs twice and the steps depend on their order: the first copies all 3
    // records, the second recognises them, copies 0 and still succeeds with status 0.
    for (const Step &s : steps) {
        const test::RunResult r = Tool({"copy", file, shared});
        EXPECT_EQ(r.status, 0) << s.name << ": " << r.err;
        EXPECT_EQ(r.out, s.out) << s.name;
        EXPECT_EQ(r.err, "") << s.name;
    }
    // CSV output has a header line and one line per record, so 1 + 3 gives the 4 newlines
    // expected.
    const test::RunResult listed = Tool({"--ledger", shared, "list", "--format", "csv"});
    EXPECT_EQ(listed.status, 0) << listed.err;
    // The programmed board, the refusal, and the run that ended without an address.
    EXPECT_EQ(test::Count(listed.out, "\n"), 4) << listed.out;
    EXPECT_EQ(test::Count(listed.out, ",00:30:48:9A:00:01,programmed,"), 1) << listed.out;
    EXPECT_EQ(test::Count(listed.out, ",00:30:48:9A:00:01,refused,"), 1) << listed.out;
}

TEST(LedgerToolPg, CopyThatCannotHappenSaysWhyAndCopiesNothing)
{
    PG_SERVER_OR_END(server);
    // The database is left without init on purpose; the last check relies on there being no ledger
    // in it.
    const std::string shared = server->FreshDatabase("tool_refused");
    const std::string file = test::NewLedger(test::temp_dir() + "/station.db");
    ASSERT_EQ(test::ProgramRun(test::MakeStations(1)[0], file, "0030489A0001\n").status, 0);
    const std::string nowhere = "postgresql://bench:s3cret@/ledger?host=" + test::temp_dir();
    // err_start is only the start of the message, since the rest can hold paths or the system's
    // own words. Status 2 marks a wrong command line, which points to --help; status 1 marks a
    // ledger that could not be used.
    struct Case {
        const char *name;
        std::vector<std::string> args;
        int status;
        std::string err_start;
    } cases[] = {
        {"server unreachable",
         {"copy", file, nowhere},
         1,
         "macstamp-ledger: ledger postgresql://bench:***@/ledger?host="},
        {"no such file",
         {"copy", file + ".missing", shared},
         1,
         "macstamp-ledger: ledger " + file + ".missing does not exist"},
        {"one ledger twice",
         {"copy", file, "sqlite:" + file},
         2,
         "macstamp-ledger: FROM and TO are the same ledger (see --help)\n"},
        {"one ledger only", {"copy", file}, 2, "macstamp-ledger: copy takes two ledgers, FROM and TO (see --help)\n"},
    };
    // Whatever the cause, stdout stays empty, stderr is a single line and the password never
    // shows.
    for (const Case &c : cases) {
        const test::RunResult r = Tool(c.args);
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(r.out, "") << c.name;
        EXPECT_EQ(r.err.rfind(c.err_start, 0), 0u) << c.name << ": " << r.err;
        EXPECT_EQ(test::Count(r.err, "\n"), 1) << c.name << ": " << r.err;
        EXPECT_EQ(r.err.find("s3cret"), std::string::npos) << c.name;
        // Only failures met while opening a ledger promise that nothing was copied. Usage errors
        // end before a copy is tried and carry the --help hint instead.
        if (c.status == 1) {
            EXPECT_NE(r.err.find("; nothing copied\n"), std::string::npos) << c.name << ": " << r.err;
        }
    }
    // Nothing reached the server's database.
    const test::RunResult listed = Tool({"--ledger", shared, "list"});
    EXPECT_EQ(listed.status, 1) << listed.out;
    EXPECT_NE(listed.err.find(" does not exist; create it with macstamp-ledger init "), std::string::npos)
        << listed.err;
}

}  // namespace
