// Record ids are 64-bit on PostgreSQL; the columns that name a record
// (blocked_by, through_record) hold any of them, also in a ledger made before
// they were widened.
#include <gtest/gtest.h>

#include "ledger/ledger.h"
#include "ledger/ledger_fixture.h"
#include "ledger/postgresql/pg_connection.h"
#include "ledger/schema.h"
#include "support/pg_server.h"

namespace {

using ledger::pg::PgConnection;

const std::string kMac = "00:30:48:A1:B2:C3";

// Returns the first column of the first row, or an empty string when the statement fails or yields
// no rows, so it serves for statements without a result too. A failure is reported with its SQL,
// but the caller goes on.
std::string Query(PgConnection &conn, const std::string &sql)
{
    auto r = conn.Exec(sql);
    EXPECT_TRUE(r.Ok()) << sql << ": " << r.Error();
    return r.Ok() && r.Rows() > 0 ? r.Text(0, 0) : "";
}

// A ledger as the program made it before the widening: schema version 2,
// one refused record and one release naming record 1.
void MakeVersion2(PgConnection &conn)
{
    // The migrations table comes first because each step below records its version in it.
    Query(conn, ledger::kMigrationsTable);
    for (const ledger::Migration &m : ledger::Migrations()) {
        // Stopping at the first version above 2 relies on Migrations() being in ascending order.
        if (m.version > 2) break;
        // narrow_integer makes blocked_by a 32-bit integer column as in the older ledger, while
        // the id itself is already BIGINT. The test checks that type before it upgrades.
        for (const std::string &sql : ledger::StatementsFor(
                 m, {.id_type = "BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY", .narrow_integer = true}))
            Query(conn, sql);
        // Recording the versions tells a later opening that steps 1 and 2 are done and only the
        // newer ones remain.
        Query(conn, "INSERT INTO schema_migrations VALUES (" + std::to_string(m.version) + ", '2026-12-01T00:00:00Z')");
    }
    // The ten values both records share, in the order of the columns from started_at to mac. Each
    // INSERT adds its own values after them, so the column lists must keep that order.
    const std::string facts = "'2026-12-01T08:00:00Z', 'station-0', 'V0.8', '00:03.0', 32902, 4649, 64, "
                              "'/bench/82559-64.eep', '3000 A148 C3B2', '" +
                              kMac + "'";
    Query(conn, "INSERT INTO records (started_at, station, program_version, pci_location, vendor_id, device_id,"
                " eeprom_words, template_path, previous_image, mac, ended_at, outcome, word_reached, exit_status)"
                " VALUES (" +
                    facts + ", '2026-12-01T08:00:02Z', 'programmed', 64, 0)");
    // In a fresh database the first INSERT got id 1 and this one gets id 2. The refusal therefore
    // names record 1 in blocked_by, and the release below names record 2.
    Query(conn, "INSERT INTO records (started_at, station, program_version, pci_location, vendor_id, device_id,"
                " eeprom_words, template_path, previous_image, mac, blocked_by, ended_at, outcome, word_reached,"
                " exit_status) VALUES (" +
                    facts + ", 1, '2026-12-01T08:00:03Z', 'refused', 0, 1)");
    Query(conn, "INSERT INTO releases (released_at, station, mac, reason, through_record)"
                " VALUES ('2026-12-01T09:00:00Z', 'station-0', '" +
                    kMac + "', 'board scrapped', 2)");
}

// Gives PostgreSQL's own name for the type: "integer" is 32 bits wide, "bigint" 64.
std::string ColumnType(PgConnection &conn, const std::string &table, const std::string &column)
{
    return Query(conn, "SELECT data_type FROM information_schema.columns WHERE table_name = '" + table +
                           "' AND column_name = '" + column + "'");
}

TEST(WideIds, OlderLedgerIsWidenedAndKeepsItsRows)
{
    PG_SERVER_OR_END(server);
    const std::string location = server->FreshDatabase("wide_ids_upgrade");
    auto conn = test::Connect(location);
    ASSERT_NE(conn, nullptr);
    MakeVersion2(*conn);
    ASSERT_EQ(ColumnType(*conn, "records", "blocked_by"), "integer");

    // Create mode also brings an existing ledger up to date: both columns become bigint and the
    // highest recorded version equals that of the last migration.
    auto opened = ledger::OpenLedger(location, ledger::OpenMode::Create);
    ASSERT_TRUE(opened) << opened.error().message;
    EXPECT_EQ(ColumnType(*conn, "records", "blocked_by"), "bigint");
    EXPECT_EQ(ColumnType(*conn, "releases", "through_record"), "bigint");
    EXPECT_EQ(Query(*conn, "SELECT max(version) FROM schema_migrations"),
              std::to_string(ledger::Migrations().back().version));

    // Find gives a result that may hold an error and, inside it, a record that may be absent, so
    // both levels are checked before use. The old values 1 and 2 must come through the change of
    // type.
    auto refused = opened.value()->Find(2);
    ASSERT_TRUE(refused && *refused);
    EXPECT_EQ((*refused)->blocked_by, 1);
    auto releases = opened.value()->Releases(kMac);
    ASSERT_TRUE(releases);
    ASSERT_EQ(releases->size(), 1u);
    EXPECT_EQ((*releases)[0].through_record, 2);
}

// Takes one address through grant, refusal, release and a new grant with ids too large for 32
// bits, so each column that names a record has to store such an id.
TEST(WideIds, RecordIdsPastThirtyTwoBitsBlockAndRelease)
{
    PG_SERVER_OR_END(server);
    const std::string location = server->FreshDatabase("wide_ids_big");
    auto opened = ledger::OpenLedger(location, ledger::OpenMode::Create);
    ASSERT_TRUE(opened) << opened.error().message;
    ledger::Ledger &book = *opened.value();
    auto conn = test::Connect(location);
    ASSERT_NE(conn, nullptr);
    // 3000000000 is above 2147483647, the largest signed 32-bit value. The restart has to come
    // after the opening that creates the table and before the first reservation.
    Query(*conn, "ALTER TABLE records ALTER COLUMN id RESTART WITH 3000000000");

    auto first = book.Reserve(test::Facts("FFFF FFFF FFFF", "station-0"), kMac, "");
    ASSERT_TRUE(first && first->Granted()) << (first ? "" : first.error().message);
    EXPECT_EQ(first->record_id, 3000000000);
    // The first reservation is still open, not closed as programmed, and already blocks the
    // address for another station.
    auto second = book.Reserve(test::Facts("FFFF FFFF FFFF", "station-1"), kMac, "");
    ASSERT_TRUE(second) << second.error().message;
    ASSERT_FALSE(second->Granted());
    EXPECT_EQ(second->blocked_by->id, 3000000000);
    // Reads the record back, since the answer from Reserve alone would not show that the wide id
    // was stored whole.
    auto stored = book.Find(second->record_id);
    ASSERT_TRUE(stored && *stored);
    EXPECT_EQ((*stored)->blocked_by, 3000000000);

    auto released = book.ReleaseAddress(kMac, "station-0", "board scrapped", "2026-12-16T17:00:00Z");
    ASSERT_TRUE(released) << released.error().message;
    // The release names the granted record, not the later refused one for the same address.
    EXPECT_EQ(released->through_record, first->record_id);
    auto third = book.Reserve(test::Facts("FFFF FFFF FFFF", "station-2"), kMac, "");
    ASSERT_TRUE(third) << third.error().message;
    EXPECT_TRUE(third->Granted());
}

}  // namespace
