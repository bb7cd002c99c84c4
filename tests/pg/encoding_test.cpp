// A station name or template path the server cannot keep is refused when the
// run opens the ledger, before the banner and the label scan, with nothing
// written; a server that keeps any bytes (SQL_ASCII) takes the same run.
#include <gtest/gtest.h>

#include "stations.h"
#include "support/ledger_facts.h"
#include "support/pg_server.h"

namespace {

TEST(LedgerRunPg, TextTheServerCannotKeepIsRefusedBeforeTheBanner)
{
    PG_SERVER_OR_END(server);
    const std::string utf8 = test::NewLedger(server->FreshDatabase("encoding_utf8"));
    const std::string any_bytes = test::NewLedger(server->FreshDatabase("encoding_sql_ascii", "SQL_ASCII"));
    ASSERT_NE(any_bytes, "");
    // Latin-1 "bénch" and "modèle": 0xE9 and 0xE8 start no UTF-8 sequence.
    const std::string latin1_station = "b\xe9nch-1";
    const std::string dir = test::temp_dir();
    const std::string latin1_template = test::write_file(
        dir + "/mod\xe8le.eep", test::read_file(std::string(MACSTAMP_SOURCE_DIR) + "/examples/82559-64.eep"));
    const std::string ok_template = std::string(MACSTAMP_SOURCE_DIR) + "/examples/82559-64.eep";
    struct Case {
        const char *name;
        std::string station, eep, mac, refusal;  // refusal after "macstamp: ledger URI: "
    } cases[] = {
        {"station", latin1_station, ok_template, "0030489A0001\n",
         "the station name b\xe9nch-1 cannot be stored there: invalid byte sequence for encoding \"UTF8\": 0xe9 0x6e "
         "0x63"},
        {"template path", "bench-1", latin1_template, "0030489A0002\n",
         "the template path " + dir +
             "/mod\xe8le.eep cannot be stored there: invalid byte sequence for encoding "
             "\"UTF8\": 0xe8 0x6c 0x65"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const test::Station bench{c.station, test::temp_dir() + "/bench.json"};
        const std::vector<std::string> args = {"--machine", bench.machine, "-a",        "0",
                                               "-i",        c.eep,         "--station", c.station};
        std::vector<std::string> on_utf8 = args;
        on_utf8.insert(on_utf8.end(), {"--ledger", utf8});
        const test::RunResult refused = test::run_program(MACSTAMP_SIM_PATH, on_utf8, c.mac, 60);
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(refused.out, "");
        EXPECT_EQ(refused.err, "macstamp: ledger " + utf8 + ": " + c.refusal + "; nothing written\n");

        std::vector<std::string> on_any = args;
        on_any.insert(on_any.end(), {"--ledger", any_bytes});
        const test::RunResult kept = test::run_program(MACSTAMP_SIM_PATH, on_any, c.mac, 60);
        EXPECT_EQ(kept.status, 0) << kept.err;
    }
    const test::RunResult listed =
        test::run_program(MACSTAMP_LEDGER_PATH, {"--ledger", utf8, "list", "--format", "csv"});
    EXPECT_EQ(listed.out, "id,started,station,adapter,device,mac,outcome,word,status\n");
}

}  // namespace
