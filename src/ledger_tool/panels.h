// The supervisor's view of a ledger: each panel a table of text cells, with
// the bars of its chart, made once and shown as HTML, CSV or JSON alike.
#pragma once
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "ledger/ledger.h"

namespace ledger_tool {

struct Panel {
    std::string id;  // its URL: /panel/<id>.csv
    std::string title;
    std::vector<std::string> columns;
    std::vector<bool> numeric;  // per column
    std::vector<std::vector<std::string>> rows;
    std::vector<std::pair<std::string, double>> bars;  // label, value; none: no chart
};

// The panels' ids, in the order the page shows them.
const std::vector<std::string> &PanelIds();

// One panel as of now; an error when the ledger fails or id names none.
ledger::Result<Panel> MakePanel(ledger::Ledger &db, const std::string &id, std::time_t now);

// The records of an address (any port's) or of a record number, and the
// releases of their addresses.
ledger::Result<std::vector<Panel>> Search(ledger::Ledger &db, const std::string &query);

}  // namespace ledger_tool
