#include "ledger_tool/output.h"

#include <cstdio>
#include <iomanip>

#include <nlohmann/json.hpp>

#include "text/printable.h"

namespace ledger_tool {

namespace {

using json = nlohmann::ordered_json;

std::string Hex4(uint16_t v)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04X", v);
    return text;
}

std::string OutcomeText(const ledger::Record &r)
{
    return r.closing ? std::string(ledger::OutcomeName(r.closing->outcome)) : "open";
}

// A rate or a share as the reports show it: 33.3.
std::string OnePlace(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", v);
    return text;
}

// The columns of the list, in order.
const std::vector<std::string> kListColumns = {"id",  "started", "station", "adapter", "device",
                                               "mac", "outcome", "word",    "status"};

std::vector<std::string> ListRow(const ledger::Record &r)
{
    const bool closed = r.closing.has_value();
    return {std::to_string(r.id),
            r.facts.started_at,
            r.facts.station,
            r.facts.pci_location,
            Hex4(r.facts.vendor_id) + ":" + Hex4(r.facts.device_id),
            r.mac.empty() ? "-" : r.mac,
            OutcomeText(r),
            closed ? std::to_string(r.closing->word_reached) : "-",
            closed && r.closing->outcome != ledger::Outcome::Refused ? std::to_string(r.closing->exit_status) : "-"};
}

json RecordJson(const ledger::Record &r)
{
    json j = {
        {"id", r.id},
        {"started_at", r.facts.started_at},
        {"station", r.facts.station},
        {"program_version", r.facts.program_version},
        {"pci_location", r.facts.pci_location},
        {"vendor_id", Hex4(r.facts.vendor_id)},
        {"device_id", Hex4(r.facts.device_id)},
        {"eeprom_words", r.facts.eeprom_words},
        {"template_path", r.facts.template_path},
        {"mac", r.mac.empty() ? json(nullptr) : json(r.mac)},
        {"previous_image", r.facts.previous_image},
        {"outcome", OutcomeText(r)},
    };
    // A board that presents more than one address: all of them, port A first.
    if (r.macs.size() > 1) {
        std::string all;
        for (const std::string &mac : r.macs) all += (all.empty() ? "" : " ") + mac;
        j["macs"] = all;
    }
    if (r.blocked_by) j["blocked_by"] = *r.blocked_by;
    if (r.closing) {
        const ledger::Closing &c = *r.closing;
        j["ended_at"] = c.ended_at;
        j["word_reached"] = c.word_reached;
        j["template_sha256"] = c.template_sha256.empty() ? json(nullptr) : json(c.template_sha256);
        j["written_image"] = c.written_image.empty() ? json(nullptr) : json(c.written_image);
        j["exit_status"] = c.outcome == ledger::Outcome::Refused ? json(nullptr) : json(c.exit_status);
    }
    j["landed"] = r.Landed();
    return j;
}

// Records hold text from the stations and the operators; JSON takes it as
// UTF-8, so a byte that is not becomes U+FFFD rather than ending the report.
std::string JsonText(const json &j) { return j.dump(2, ' ', false, json::error_handler_t::replace); }

// A spreadsheet takes a cell that starts like a formula as one (=HYPERLINK(,
// @SUM(, a tab or CR before either): a leading ' keeps it text. The lone "-"
// the list writes for "none" is no formula.
std::string CsvField(const std::string &text)
{
    const bool formula =
        !text.empty() && text != "-" && std::string_view("=+-@\t\r").find(text[0]) != std::string_view::npos;
    const std::string field = formula ? "'" + text : text;
    if (field.find_first_of(",\"\r\n") == std::string::npos) return field;
    std::string quoted = "\"";
    for (char c : field) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

void PrintCsvRow(std::ostream &out, const std::vector<std::string> &row)
{
    for (size_t i = 0; i < row.size(); ++i) out << (i ? "," : "") << CsvField(row[i]);
    out << "\n";
}

// Columns as wide as their widest cell, two blanks apart.
void PrintTable(std::ostream &out, const std::vector<std::string> &head,
                const std::vector<std::vector<std::string>> &rows)
{
    std::vector<std::vector<std::string>> shown;
    shown.push_back(head);
    for (const auto &row : rows) {
        shown.emplace_back();
        for (const auto &cell : row) shown.back().push_back(text::Printable(cell));
    }
    std::vector<size_t> width(head.size());
    for (const auto &row : shown)
        for (size_t i = 0; i < row.size(); ++i) width[i] = std::max(width[i], row[i].size());
    for (const auto &row : shown) {
        std::string line;
        for (size_t i = 0; i < row.size(); ++i) {
            line += row[i];
            if (i + 1 < row.size()) line += std::string(width[i] - row[i].size() + 2, ' ');
        }
        out << line << "\n";
    }
}

}  // namespace

void PrintRows(std::ostream &out, const std::vector<std::string> &head,
               const std::vector<std::vector<std::string>> &rows, Format format, const std::vector<bool> &numeric)
{
    if (format == Format::Json) {
        json all = json::array();
        for (const auto &row : rows) {
            json j = json::object();
            for (size_t i = 0; i < head.size() && i < row.size(); ++i) {
                const bool number = i < numeric.size() && numeric[i];
                if (!number)
                    j[head[i]] = row[i];
                else  // "-": none
                    j[head[i]] = row[i] == "-" ? json(nullptr) : json::parse(row[i], nullptr, false);
            }
            all.push_back(j);
        }
        out << JsonText(all) << "\n";
        return;
    }
    if (format == Format::Csv) {
        PrintCsvRow(out, head);
        for (const auto &row : rows) PrintCsvRow(out, row);
    } else {
        PrintTable(out, head, rows);
    }
}

void PrintRecords(std::ostream &out, const std::vector<ledger::Record> &records, Format format)
{
    if (format == Format::Json) {
        json all = json::array();
        for (const auto &r : records) all.push_back(RecordJson(r));
        out << JsonText(all) << "\n";
        return;
    }
    std::vector<std::vector<std::string>> rows;
    for (const auto &r : records) rows.push_back(ListRow(r));
    PrintRows(out, kListColumns, rows, format);
}

void PrintRecord(std::ostream &out, const ledger::Record &record, const std::vector<ledger::Release> &releases,
                 Format format)
{
    json j = RecordJson(record);
    json rel = json::array();
    for (const auto &r : releases)
        if (r.through_record >= record.id)
            rel.push_back({{"id", r.id}, {"released_at", r.released_at}, {"station", r.station}, {"reason", r.reason}});
    j["released_by"] = rel;
    if (format == Format::Json) {
        out << JsonText(j) << "\n";
        return;
    }
    std::vector<std::string> head;
    std::vector<std::string> row;
    for (const auto &[key, value] : j.items()) {
        if (key == "released_by") continue;
        head.push_back(key);
        row.push_back(value.is_string() ? value.get<std::string>() : value.is_null() ? "" : JsonText(value));
    }
    std::string released;
    for (const auto &r : rel)
        released += (released.empty() ? "" : "; ") + r["released_at"].get<std::string>() + " at " +
                    r["station"].get<std::string>() + ": " + r["reason"].get<std::string>();
    head.push_back("released");
    row.push_back(released);
    if (format == Format::Csv) {
        PrintCsvRow(out, head);
        PrintCsvRow(out, row);
        return;
    }
    size_t width = 0;
    for (const auto &h : head) width = std::max(width, h.size());
    for (size_t i = 0; i < head.size(); ++i) {
        if (row[i].empty())
            out << head[i] << ":\n";
        else
            out << std::left << std::setw(static_cast<int>(width + 2)) << head[i] + ":" << text::Printable(row[i])
                << "\n";
    }
}

void PrintStats(std::ostream &out, const std::vector<std::string> &columns, const std::vector<ledger::StatsRow> &stats,
                Format format)
{
    std::vector<std::string> head = columns;
    for (const char *count : {"programmed", "failed", "refused", "boards", "first_pass", "yield"})
        head.push_back(count);
    auto yield = [](const ledger::StatsRow &s) -> std::optional<double> {
        if (s.boards == 0) return std::nullopt;
        return 100.0 * static_cast<double>(s.first_pass) / static_cast<double>(s.boards);
    };
    if (format == Format::Json) {
        json all = json::array();
        for (const auto &s : stats) {
            json j;
            for (size_t i = 0; i < columns.size() && i < s.keys.size(); ++i) j[columns[i]] = s.keys[i];
            j["programmed"] = s.programmed;
            j["failed"] = s.failed;
            j["refused"] = s.refused;
            j["boards"] = s.boards;
            j["first_pass"] = s.first_pass;
            const auto y = yield(s);
            j["yield"] = y ? json(*y) : json(nullptr);
            all.push_back(j);
        }
        out << JsonText(all) << "\n";
        return;
    }
    std::vector<std::vector<std::string>> rows;
    for (const auto &s : stats) {
        std::vector<std::string> row = s.keys;
        for (int64_t n : {s.programmed, s.failed, s.refused, s.boards, s.first_pass}) row.push_back(std::to_string(n));
        const auto y = yield(s);
        row.push_back(y ? OnePlace(*y) : "-");
        rows.push_back(std::move(row));
    }
    PrintRows(out, head, rows, format);
}

void PrintBlocks(std::ostream &out, const std::vector<ledger::BlockUsage> &blocks, Format format)
{
    const std::vector<std::string> head = {"name", "block",     "size",    "used",
                                           "free", "next_free", "per_day", "days_left"};
    if (format == Format::Json) {
        json all = json::array();
        for (const auto &b : blocks)
            all.push_back({{"name", b.name},
                           {"block", b.range.Text()},
                           {"size", b.range.Size()},
                           {"used", b.used},
                           {"free", b.Free()},
                           {"next_free", b.next_free ? json(*b.next_free) : json(nullptr)},
                           {"per_day", b.per_day},
                           {"days_left", b.days_left ? json(*b.days_left) : json(nullptr)}});
        out << JsonText(all) << "\n";
        return;
    }
    std::vector<std::vector<std::string>> rows;
    for (const auto &b : blocks)
        rows.push_back({b.name, b.range.Text(), std::to_string(b.range.Size()), std::to_string(b.used),
                        std::to_string(b.Free()), b.next_free.value_or("-"), OnePlace(b.per_day),
                        b.days_left ? OnePlace(*b.days_left) : "-"});
    PrintRows(out, head, rows, format);
}

void PrintEep(std::ostream &out, const std::vector<uint16_t> &words)
{
    for (size_t i = 0; i < words.size(); ++i) out << Hex4(words[i]) << (i % 8 == 7 ? "\n" : " ");
    if (words.size() % 8 != 0) out << "\n";
}

}  // namespace ledger_tool
