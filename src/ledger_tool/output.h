// How macstamp-ledger shows records, releases and statistics.
#pragma once
#include <ostream>
#include <string>
#include <vector>

#include "ledger/ledger.h"

namespace ledger_tool {

enum class Format { Table, Csv, Json };

void PrintRecords(std::ostream &out, const std::vector<ledger::Record> &records, Format format);
// One record in full, with the releases of its address.
void PrintRecord(std::ostream &out, const ledger::Record &record, const std::vector<ledger::Release> &releases,
                 Format format);
// The groups' columns (ledger::StatsColumns), the counts, and the first-pass
// yield in percent.
void PrintStats(std::ostream &out, const std::vector<std::string> &columns, const std::vector<ledger::StatsRow> &stats,
                Format format);
// The address blocks in use, with how far the line has got through each.
void PrintBlocks(std::ostream &out, const std::vector<ledger::BlockUsage> &blocks, Format format);
// Rows under a head: aligned columns, or CSV; JSON, one object a row, each
// cell a number where numeric says so.
void PrintRows(std::ostream &out, const std::vector<std::string> &head,
               const std::vector<std::vector<std::string>> &rows, Format format, const std::vector<bool> &numeric = {});
// An EEP file: the words eight to a line, as the templates are written.
void PrintEep(std::ostream &out, const std::vector<uint16_t> &words);

}  // namespace ledger_tool
