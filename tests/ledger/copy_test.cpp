// The copy table on real SQLite files, both sides.
#include "ledger/copy_table.h"
#include "support/cli.h"
#include "support/param_names.h"

namespace test::copy {

namespace {

class SqliteCopy : public ::testing::TestWithParam<CopyCase> {};

TEST_P(SqliteCopy, CopiesEachRecordOnceAndKeepsOneAddressOnOneBoard)
{
    const std::string dir = temp_dir();
    Side stick = FileSide(dir + "/stick.db");
    Side server = FileSide(dir + "/server.db");
    GetParam().run(stick, server);
}

INSTANTIATE_TEST_SUITE_P(Ledger, SqliteCopy, ::testing::ValuesIn(CopyCases()), ByName());

}  // namespace

}  // namespace test::copy
