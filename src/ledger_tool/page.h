// The supervisor's page: panels as HTML tables with their charts drawn as
// inline SVG, so that the page needs nothing from anywhere (a factory LAN
// has no internet) and runs no script.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "ledger_tool/panels.h"

namespace ledger_tool {

// Text as it may stand in HTML or SVG, as content or inside a quoted attribute.
std::string HtmlEscape(std::string_view text);

struct PageOptions {
    bool kiosk = false;        // a wall screen: large type, no controls, refreshed
    std::string query;         // the search asked for, or empty
    std::string token;         // the token the URL came with, carried on by every link and the search
    std::string search_error;  // said instead of the search's panels
};

std::string Page(const std::vector<Panel> &panels, const std::vector<Panel> &found, const std::string &as_of,
                 const PageOptions &options);

}  // namespace ledger_tool
