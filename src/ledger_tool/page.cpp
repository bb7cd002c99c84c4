/*
 * Builds the supervisor's page as one HTML string from panels that are already made. Page writes
 * the head, the search form and the search's panels, then the standing panels, each through
 * Section, which sets Chart's inline SVG above Table's rows. Nothing here reads the ledger or
 * keeps state between calls. Cells from the ledger go through Shown, which makes control
 * characters visible before HtmlEscape, while headings and options go through HtmlEscape alone.
 * The token in PageOptions is put back into each link and into the form, so that following them
 * keeps access.
 */
#include "ledger_tool/page.h"

#include <algorithm>

#include "ledger_tool/output.h"
#include "text/printable.h"

namespace ledger_tool {

namespace {

// Text from the ledger shown on the page: its control characters escaped as
// on the terminal (an ESC would reach whoever reads the page's source or
// fetches it with a terminal tool), then made safe for HTML.
std::string Shown(std::string_view text) { return HtmlEscape(text::Printable(text)); }

// Sizes are SVG user units. A row takes 18, of which the bar fills 14; labels take the first 260
// across, and bars grow rightwards from there by at most 420.
constexpr int kBarHeight = 18;
constexpr int kLabelWidth = 260;
constexpr int kBarsWidth = 420;
constexpr size_t kMostBars = 30;

const char kStyle[] =
    "body{font-family:sans-serif;margin:1em;color:#111;background:#fff}"
    "h1{font-size:1.4em}h2{font-size:1.1em;margin:1.2em 0 .3em}"
    "table{border-collapse:collapse;font-size:.9em}td,th{border:1px solid #bbb;padding:2px 6px;text-align:left}"
    "td.n{text-align:right}svg text{font-size:12px;font-family:sans-serif}"
    ".links{font-size:.8em}.error{color:#a00}"
    "body.kiosk{font-size:1.6em}body.kiosk .links{display:none}";

// Horizontal bars, the longest as wide as the chart; each with its label and value.
std::string Chart(const Panel &panel)
{
    // A panel without bars gets no chart at all, not an empty frame. Beyond kMostBars the rest are
    // left out of the chart only; the table below still has their rows.
    if (panel.bars.empty()) return "";
    const size_t n = std::min(panel.bars.size(), kMostBars);
    double most = 0;
    for (size_t i = 0; i < n; ++i) most = std::max(most, panel.bars[i].second);
    // Three bars give 3 * 18 + 4 = 58. The 60 added to the width leaves room for the value text,
    // which for the longest bar starts at 260 + 420 + 4 = 684 of 740.
    const int height = static_cast<int>(n) * kBarHeight + 4;
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" role=\"img\" width=\"" +
                      std::to_string(kLabelWidth + kBarsWidth + 60) + "\" height=\"" + std::to_string(height) +
                      "\"><title>" + HtmlEscape(panel.title) + "</title>";
    for (size_t i = 0; i < n; ++i) {
        const auto &[label, value] = panel.bars[i];
        const int y = static_cast<int>(i) * kBarHeight + 2;
        // Widths are relative to the largest bar drawn: with a largest value of 200, a value of 50
        // gets 50 / 200 * 420 = 105. When all values are 0 the test avoids dividing by zero, and
        // the bars have no width.
        const int width = most > 0 ? static_cast<int>(value / most * kBarsWidth) : 0;
        svg += "<text x=\"0\" y=\"" + std::to_string(y + 13) + "\">" +
               HtmlEscape(text::Printable(label).substr(0, 40)) + "</text>";
        svg += "<rect x=\"" + std::to_string(kLabelWidth) + "\" y=\"" + std::to_string(y) + "\" width=\"" +
               std::to_string(width) + "\" height=\"" + std::to_string(kBarHeight - 4) + "\" fill=\"#3a6ea5\"/>";
        svg += "<text x=\"" + std::to_string(kLabelWidth + width + 4) + "\" y=\"" + std::to_string(y + 13) + "\">" +
               OnePlace(value) + "</text>";
    }
    return svg + "</svg>";
}

// The token a URL came with, for the links of its page.
std::string Suffix(const PageOptions &options)
{
    // Starts with a question mark, so it can only follow a path that has no query of its own.
    return options.token.empty() ? "" : "?token=" + HtmlEscape(options.token);
}

std::string Table(const Panel &panel, const std::string &link_suffix)
{
    std::string html = "<table><thead><tr>";
    for (const std::string &c : panel.columns) html += "<th>" + HtmlEscape(c) + "</th>";
    html += "</tr></thead><tbody>";
    for (const auto &row : panel.rows) {
        // The first cell stands as the row's key in data-row; an empty row gets an empty key.
        html += "<tr data-row=\"" + Shown(row.empty() ? "" : row.front()) + "\">";
        // Cells past the last column are dropped, and a column that numeric does not cover is
        // shown as text, so uneven panels never index out of range.
        for (size_t i = 0; i < row.size() && i < panel.columns.size(); ++i) {
            const bool number = i < panel.numeric.size() && panel.numeric[i];
            std::string cell = Shown(row[i]);
            // A column named exactly "backup" holds a path, which becomes a link with the token
            // appended; renaming that column in Search would turn the links into plain text.
            if (panel.columns[i] == "backup") cell = "<a href=\"" + HtmlEscape(row[i]) + link_suffix + "\">EEP</a>";
            html += "<td data-col=\"" + HtmlEscape(panel.columns[i]) + "\"" + (number ? " class=\"n\"" : "") + ">" +
                    cell + "</td>";
        }
        html += "</tr>";
    }
    return html + "</tbody></table>";
}

std::string Section(const Panel &panel, const PageOptions &options)
{
    std::string html = "<section id=\"panel-" + HtmlEscape(panel.id) + "\"><h2>" + HtmlEscape(panel.title) + "</h2>";
    html += Chart(panel) + Table(panel, Suffix(options));
    html += "<p class=\"links\"><a href=\"/panel/" + panel.id + ".csv" + Suffix(options) +
            "\">CSV</a> <a href=\"/panel/" + panel.id + ".json" + Suffix(options) + "\">JSON</a></p>";
    return html + "</section>";
}

}  // namespace

std::string HtmlEscape(std::string_view text)
{
    // One pass over the input, so the ampersands of the replacements are not escaped again. The
    // five characters are ASCII, so the bytes of multi-byte UTF-8 characters pass through
    // unchanged.
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string Page(const std::vector<Panel> &panels, const std::vector<Panel> &found, const std::string &as_of,
                 const PageOptions &options)
{
    std::string html =
        "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Production ledger</title>";
    // Reloads every 30 seconds. No URL is given, so the browser loads the same address again, its
    // kiosk and token parameters included.
    if (options.kiosk) html += "<meta http-equiv=\"refresh\" content=\"30\">";
    html += "<style>" + std::string(kStyle) + "</style></head><body" + (options.kiosk ? " class=\"kiosk\"" : "") + ">";
    html += "<h1>Production ledger</h1><p>As of <span id=\"as-of\">" + HtmlEscape(as_of) + "</span> (UTC)</p>";
    if (!options.kiosk) {
        html += "<form method=\"get\" action=\"/\"><label>Address or record <input name=\"q\" value=\"" +
                HtmlEscape(options.query) + "\"></label> <button type=\"submit\">Search</button>";
        // A GET form replaces the query of its action with its own fields, so the token has to
        // travel as a field or the search would arrive without it.
        if (!options.token.empty())
            html += "<input type=\"hidden\" name=\"token\" value=\"" + HtmlEscape(options.token) + "\">";
        html += "</form>";
        if (!options.search_error.empty())
            html += "<p class=\"error\" id=\"search-error\">" + HtmlEscape(options.search_error) + "</p>";
        for (const Panel &p : found) html += Section(p, options);
    }
    for (const Panel &p : panels) html += Section(p, options);
    return html + "</body></html>\n";
}

}  // namespace ledger_tool
