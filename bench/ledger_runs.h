// What one programming run asks of a ledger, for the per-run benchmarks of
// every backend: open it (schema check and the write test), reserve a new
// address against every record, close the record.
#pragma once
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "harness.h"
#include "ledger/ledger.h"
#include "ledger/text.h"

namespace perf {

// One iteration of state per run, each with an address of its own.
inline void LedgerRuns(benchmark::State &state, const std::string &location)
{
    uint16_t image[64] = {};
    ledger::RunFacts facts;
    facts.started_at = ledger::UtcNow();
    facts.station = "bench-1";
    facts.previous_image = ledger::ImageText(image, 64);
    ledger::Closing closing;
    closing.written_image = facts.previous_image;
    closing.word_reached = 64;
    unsigned run = 0;
    for (auto _ : state) {
        char mac[18];
        std::snprintf(mac, sizeof mac, "00:30:48:%02X:%02X:%02X", (run >> 16) & 255, (run >> 8) & 255, run & 255);
        ++run;
        auto db = ledger::OpenLedger(location, ledger::OpenMode::Create);
        if (!db) {
            fail(state, db.error().message);
            break;
        }
        auto reserved = (*db)->Reserve(facts, mac, "FF:FF:FF:FF:FF:FF");
        if (!reserved || !reserved->Granted()) {
            fail(state, "reservation refused");
            break;
        }
        if (!(*db)->Writing(reserved->record_id, closing.written_image)) {
            fail(state, "image not kept");
            break;
        }
        closing.ended_at = ledger::UtcNow();
        if (!(*db)->Close(reserved->record_id, closing)) {
            fail(state, "record not closed");
            break;
        }
    }
}

}  // namespace perf
