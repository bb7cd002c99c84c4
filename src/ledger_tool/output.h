// How macstamp-ledger shows records, releases and statistics.
#pragma once
#include <ostream>
#include <string>
#include <vector>

#include "ledger/ledger.h"

namespace ledger_tool {

enum class Format { Table, Csv, Json };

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
void PrintStats(std::ostream &out, const std::vector<ledger::DayStats> &stats, Format format);
// One address on two boards as a line of its own: the address, then each
// record as "record N in WHERE (station S, adapter P, started T)".
std::string ClashLine(const ledger::Clash &clash, const std::string &held_in, const std::string &other_in);
// An EEP file: the words eight to a line, as the templates are written.
void PrintEep(std::ostream &out, const std::vector<uint16_t> &words);

}  // namespace ledger_tool
