// Ledger files for the benchmarks, filled straight through SQLite.
#pragma once
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

namespace perf {

// A ledger file in a fresh directory under /tmp, holding `records` programmed
// boards with distinct addresses 02:00:xx:xx:xx:xx (record i has i), each
// having held `image` before and written it; "" after recording why.
std::string FilledLedger(benchmark::State &state, int64_t records, const std::string &image = "");

// How many records a benchmark's ledger holds: standard, unless the
// environment's variable says otherwise (the short run in CI takes a few
// hundred, not a line's years of them).
int64_t LedgerRecords(const char *variable, int64_t standard);

// The address FilledLedger gave record i.
std::string FilledMac(int64_t i);

}  // namespace perf
