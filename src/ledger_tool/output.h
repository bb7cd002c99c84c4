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
void PrintStats(std::ostream &out, const std::vector<ledger::DayStats> &stats, Format format);
// One address on two boards as a line of its own: the address, then each
// record as "record N in WHERE (station S, adapter P, started T)".
std::string ClashLine(const ledger::Clash &clash, const std::string &held_in, const std::string &other_in);
// An EEP file: the words eight to a line, as the templates are written.
void PrintEep(std::ostream &out, const std::vector<uint16_t> &words);

}  // namespace ledger_tool
