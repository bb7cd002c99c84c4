/*
 * Builds a temporary SQLite ledger with a chosen number of finished records. The ledger library
 * creates the file, then a direct connection fills records and record_macs inside one transaction.
 * FilledMac has to format an index exactly as the SQL printf does, since the listing benchmarks
 * look a record up by the address it returns. The caller removes the directory, which is the
 * parent of the returned path.
 */
#include "ledger_file.h"

#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "harness.h"
#include "ledger/ledger.h"

namespace perf {

// Only the low 32 bits of i count: record 200000 is 0x00030D40 and becomes 02:00:00:03:0D:40.
std::string FilledMac(int64_t i)
{
    char mac[18];
    std::snprintf(mac, sizeof mac, "02:00:%02X:%02X:%02X:%02X", static_cast<unsigned>((i >> 24) & 255),
                  static_cast<unsigned>((i >> 16) & 255), static_cast<unsigned>((i >> 8) & 255),
                  static_cast<unsigned>(i & 255));
    return mac;
}

int64_t LedgerRecords(const char *variable, int64_t standard)
{
    const char *given = std::getenv(variable);
    // Only an unset variable gives the standard count; atoll turns text that does not start with a
    // number into 0.
    return given != nullptr ? std::atoll(given) : standard;
}

std::string FilledLedger(benchmark::State &state, int64_t records, const std::string &image)
{
    // A writable array, because mkdtemp replaces the X characters in place.
    char dir[] = "/tmp/macstamp-ledger-bench-XXXXXX";
    if (mkdtemp(dir) == nullptr) {
        fail(state, "no temporary directory");
        return {};
    }
    const std::string path = std::string(dir) + "/ledger.db";
    if (!ledger::OpenLedger(path, ledger::OpenMode::Create)) {
        fail(state, "ledger not created");
        return {};
    }
    sqlite3 *db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_stmt *fill = nullptr;
    // All landed, in one transaction.
    sqlite3_prepare_v2(db,
                       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1)"
                       " INSERT INTO records (started_at, ended_at, station, program_version, pci_location,"
                       " vendor_id, device_id, eeprom_words, template_path, previous_image, written_image, mac,"
                       " outcome, word_reached, exit_status)"
                       " SELECT '2026-12-16T08:00:00Z', '2026-12-16T08:00:01Z', 'bench-1', 'V0.8', '00:03.0',"
                       " 32902, 4649, 64, '/bench/82559-64.eep', ?2, NULLIF(?2, ''),"
                       " printf('02:00:%02X:%02X:%02X:%02X', (i >> 24) & 255, (i >> 16) & 255, (i >> 8) & 255,"
                       " i & 255), 'programmed', 64, 0 FROM n",
                       -1, &fill, nullptr);
    sqlite3_bind_int64(fill, 1, records);
    sqlite3_bind_text(fill, 2, image.c_str(), static_cast<int>(image.size()), SQLITE_TRANSIENT);
    // As the ledger's own connection: the ledger's counting rules run for
    // every record, their statement journals in memory.
    sqlite3_exec(db, "PRAGMA temp_store = MEMORY", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    // The recursion emits i = 1 before it tests the limit, so a count of 0 would still insert a
    // row; the step is skipped then.
    if (records > 0 && sqlite3_step(fill) != SQLITE_DONE) fail(state, sqlite3_errmsg(db));
    // Each board's address where the guard looks for it.
    if (sqlite3_exec(db, "INSERT INTO record_macs (record_id, port, mac) SELECT id, 0, mac FROM records", nullptr,
                     nullptr, nullptr) != SQLITE_OK)
        fail(state, sqlite3_errmsg(db));
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    // The statement goes first, as sqlite3_close refuses to close a connection that still has one.
    sqlite3_finalize(fill);
    sqlite3_close(db);
    return path;
}

}  // namespace perf
