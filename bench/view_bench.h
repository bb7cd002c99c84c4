// The supervisor's view on a ledger of 100,000 records spread over the last
// 30 days, on each kind of database: the whole page, and each panel alone as
// its JSON. Goals: the page under 200 ms, a panel under 50 ms.
//
// Every ledger holds the same line: a record every 25 s, eight stations,
// three templates, two devices; one record in twenty a failed write, one in
// fifty a refusal; one address block holding them all.
#pragma once
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "ledger/ledger.h"

namespace perf {

inline constexpr int64_t kViewRecords = 100000;
inline constexpr int64_t kViewSpacing = 25;  // seconds from one record to the next
inline constexpr const char *kViewBlock = "00:30:48:00:00:00/32";

// Registers BM_ViewPage/<backend> and BM_ViewPanelJson/<backend>/<panel>,
// each on the ledger shared gives: made on its first call, nullptr (with the
// state failed) when it could not be.
void RegisterViewBenchmarks(const std::string &backend, ledger::Ledger *(*shared)(benchmark::State &));

}  // namespace perf
