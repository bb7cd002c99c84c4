// How macstamp-ledger shows records, releases and statistics.
#pragma once
#include <ostream>
#include <string>
#include <vector>

#include "ledger/ledger.h"

namespace ledger_tool {

enum class Format { Table, Csv, Json };

// A count or a share with one decimal place, as every table shows it.
std::string OnePlace(double v);

// Rows shown in columns as wide as their widest cell, two blanks apart, each
// cell escaped; kept as one text until printed, a few bytes over the cells'.
class Table {
public:
    void Add(const std::vector<std::string> &row);
    void Print(std::ostream &out, const std::vector<std::string> &head);

private:
    std::vector<size_t> width_;
    std::string rows_;
};

// The records of a list, written as they come: CSV and JSON a record at a
// time, so a listing of the whole ledger takes the memory of one record; a
// table once every row is known, its columns as wide as their widest cell.
class RecordWriter {
public:
    RecordWriter(std::ostream &out, Format format) : out_(out), format_(format) {}
    RecordWriter(const RecordWriter &) = delete;
    RecordWriter &operator=(const RecordWriter &) = delete;

    void Add(const ledger::Record &record);
    // Ends the list; what Add wrote is incomplete without it.
    void Finish();

private:
    std::ostream &out_;
    Format format_;
    size_t count_ = 0;
    Table table_;
    std::string element_;  // one JSON element, its buffer kept from one record to the next
};

// One record in full, with the releases of its address.
void PrintRecord(std::ostream &out, const ledger::Record &record, const std::vector<ledger::Release> &releases,
                 Format format);
// The groups' columns (ledger::StatsColumns), the counts, and the first-pass
// yield in percent.
void PrintStats(std::ostream &out, const std::vector<std::string> &columns, const std::vector<ledger::StatsRow> &stats,
                Format format);
// One address on two boards as a line of its own: the address, then each
// record as "record N in WHERE (station S, adapter P, started T)".
std::string ClashLine(const ledger::Clash &clash, const std::string &held_in, const std::string &other_in);
// The address blocks in use, with how far the line has got through each.
void PrintBlocks(std::ostream &out, const std::vector<ledger::BlockUsage> &blocks, Format format);
// Rows under a head: aligned columns, or CSV; JSON, one object a row, each
// cell a number where numeric says so.
void PrintRows(std::ostream &out, const std::vector<std::string> &head,
               const std::vector<std::vector<std::string>> &rows, Format format, const std::vector<bool> &numeric = {});
// An EEP file: the words eight to a line, as the templates are written.
void PrintEep(std::ostream &out, const std::vector<uint16_t> &words);

}  // namespace ledger_tool
