// A record as a row of the records table, both ways.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "ledger/executor.h"
#include "ledger/import.h"
#include "ledger/record.h"

namespace ledger {

// The columns RecordOfRow reads, in its order, of the records table as r.
extern const char *const kRecordColumns;
constexpr int kRecordColumnCount = 20;

Record RecordOfRow(const Row &row);

// The parameters of kInsertRecord: what the run knows, how the record was
// closed (nullptr while it is open), and where a copied row came from.
std::vector<Value> InsertParams(const RunFacts &facts, const std::string &mac, const Closing *closing,
                                std::optional<int64_t> blocked_by, const Origin *origin);
extern const char *const kInsertRecord;

// The parameters ?1 to ?6 of a statement that closes records (kCloseSet).
std::vector<Value> CloseParams(const Closing &closing);
extern const char *const kCloseSet;

}  // namespace ledger
