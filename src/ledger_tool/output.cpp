/*
 * Renders ledger records, statistics, block usage and image words as an aligned table, CSV or
 * JSON. One field list, RecordFields, drives both the JSON object of a single record and the JSON
 * elements RecordWriter streams, so the two agree on names and order. Table holds its escaped rows
 * back until Print, since column widths are known only after the last row. RecordWriter therefore
 * needs its records through Add first and then one call of Finish, which prints the held table or
 * closes the JSON array.
 */
#include "ledger_tool/output.h"

#include <algorithm>
#include <cstdio>
#include <iomanip>
#include <optional>

#include <nlohmann/json.hpp>

#include "text/printable.h"

namespace ledger_tool {

namespace {

using json = nlohmann::ordered_json;

std::string Hex4(uint16_t v)
{
    // A 16-bit value takes at most four hex digits, so text and terminator fit; 0x1A becomes
    // "001A".
    char text[8];
    std::snprintf(text, sizeof text, "%04X", v);
    return text;
}

std::string OutcomeText(const ledger::Record &r)
{
    return r.closing ? std::string(ledger::OutcomeName(r.closing->outcome)) : "open";
}

// A rate or a share as the reports show it: 33.3.
// The columns of the list, in order.
const std::vector<std::string> kListColumns = {"id",  "started", "station", "adapter", "device",
                                               "mac", "outcome", "word",    "status"};

std::vector<std::string> ListRow(const ledger::Record &r)
{
    const bool closed = r.closing.has_value();
    // The cells match kListColumns by position, so a column is added or moved in both places. An
    // open record shows "-" for word and status; a refused one keeps its word but shows "-" for
    // status.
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

// The fields of a record, in order, each handed to put(key, value): value an
// integer, a bool, a text, or a text that may be missing (a pointer, null
// for none) or a number that may be (an optional). Every form of a record,
// the JSON object and the JSON list, is written from this one list.
template <class Put>
void RecordFields(const ledger::Record &r, Put &&put)
{
    // Named strings, so that the references handed to put stay valid throughout the call.
    const std::string outcome = OutcomeText(r);
    const std::string vendor = Hex4(r.facts.vendor_id), device = Hex4(r.facts.device_id);
    put("id", r.id);
    put("started_at", r.facts.started_at);
    put("station", r.facts.station);
    put("program_version", r.facts.program_version);
    put("pci_location", r.facts.pci_location);
    put("vendor_id", vendor);
    put("device_id", device);
    // Widened because AppendJson is overloaded: a narrower integer would be ambiguous between its
    // int64_t and bool forms.
    put("eeprom_words", int64_t{r.facts.eeprom_words});
    put("template_path", r.facts.template_path);
    // An empty address is passed as a null pointer, so the key stays in the JSON with the value
    // null.
    put("mac", r.mac.empty() ? nullptr : &r.mac);
    put("previous_image", r.facts.previous_image);
    put("outcome", outcome);
    // A board that presents more than one address: all of them, port A first.
    if (r.macs.size() > 1) {
        std::string all;
        for (const std::string &mac : r.macs) all += (all.empty() ? "" : " ") + mac;
        put("macs", all);
    }
    // Unlike mac, these keys are left out when there is nothing to tell: an open record has no
    // ended_at or exit_status at all.
    if (r.blocked_by) put("blocked_by", *r.blocked_by);
    if (r.closing) {
        const ledger::Closing &c = *r.closing;
        put("ended_at", c.ended_at);
        put("word_reached", int64_t{c.word_reached});
        put("template_sha256", c.template_sha256.empty() ? nullptr : &c.template_sha256);
        put("written_image", c.written_image.empty() ? nullptr : &c.written_image);
        // A refused record has an exit_status key, but its value is null.
        put("exit_status",
            c.outcome == ledger::Outcome::Refused ? std::optional<int64_t>{} : std::optional<int64_t>{c.exit_status});
    }
    put("landed", r.Landed());
}

// The pointer and optional forms are plain functions, so they win over the template below for
// exactly those types; strings, integers and bools fall through to it.
json JsonOf(const std::string *text) { return text != nullptr ? json(*text) : json(nullptr); }
json JsonOf(std::optional<int64_t> number) { return number ? json(*number) : json(nullptr); }
template <class T>
json JsonOf(const T &value)
{
    return json(value);
}

json RecordJson(const ledger::Record &r)
{
    json j = json::object();
    // The ordered JSON type keeps the order of the put calls, and PrintRecord takes its column
    // order from that.
    RecordFields(r, [&j](const char *key, const auto &value) { j[key] = JsonOf(value); });
    return j;
}

// Records hold text from the stations and the operators; JSON takes it as
// UTF-8, so a byte that is not becomes U+FFFD rather than ending the report.
std::string JsonText(const json &j) { return j.dump(2, ' ', false, json::error_handler_t::replace); }

// value appended as JSON. Text of printable ASCII alone, what nearly every
// field holds, is written as it is; any other goes through the JSON library,
// which escapes it and replaces what is not UTF-8.
void AppendJson(std::string &out, const std::string &text)
{
    // Bytes from 0x80 up fail this test whether char is signed (they are negative) or unsigned
    // (they exceed 0x7f), so they take the library path.
    const bool plain =
        std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7f && c != '"' && c != '\\'; });
    if (!plain) {
        out += JsonText(json(text));
        return;
    }
    out += '"';
    out += text;
    out += '"';
}
// Without this overload a string pointer would convert to bool and be written as true or false.
void AppendJson(std::string &out, const std::string *text)
{
    if (text != nullptr)
        AppendJson(out, *text);
    else
        out += "null";
}
void AppendJson(std::string &out, std::optional<int64_t> number) { out += number ? std::to_string(*number) : "null"; }
void AppendJson(std::string &out, int64_t number) { out += std::to_string(number); }
void AppendJson(std::string &out, bool flag) { out += flag ? "true" : "false"; }

// A spreadsheet takes a cell that starts like a formula as one (=HYPERLINK(,
// @SUM(, a tab or CR before either): a leading ' keeps it text. The lone "-"
// the list writes for "none" is no formula.
std::string CsvField(const std::string &text)
{
    const bool formula =
        !text.empty() && text != "-" && std::string_view("=+-@\t\r").find(text[0]) != std::string_view::npos;
    // The apostrophe goes on before the quoting, so it ends up inside the quotes: =A,"b" becomes
    // "'=A,""b""".
    const std::string field = formula ? "'" + text : text;
    if (field.find_first_of(",\"\r\n") == std::string::npos) return field;
    std::string quoted = "\"";
    for (char c : field) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

// Cells are parted by commas with no padding, so an empty cell still holds its place: a, nothing,
// b gives a,,b.
void PrintCsvRow(std::ostream &out, const std::vector<std::string> &row)
{
    for (size_t i = 0; i < row.size(); ++i) out << (i ? "," : "") << CsvField(row[i]);
    out << "\n";
}

}  // namespace

std::string OnePlace(double v)
{
    // snprintf cuts a longer result to 31 characters instead of running past the buffer.
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", v);
    return text;
}

void Table::Add(const std::vector<std::string> &row)
{
    // Escaped, a cell holds no control character: the unit separator parts
    // the cells and the line end the rows of the one text kept.
    if (width_.size() < row.size()) width_.resize(row.size());
    // Widths are taken from the escaped text, the form that gets printed. The cells 7 and ab are
    // kept as 7, separator, ab, line end. The line end comes with the last cell, so a row without
    // cells leaves no trace.
    for (size_t i = 0; i < row.size(); ++i) {
        const std::string cell = text::Printable(row[i]);
        width_[i] = std::max(width_[i], cell.size());
        rows_ += cell;
        rows_ += i + 1 < row.size() ? '\x1f' : '\n';
    }
}

// Heads count towards the widths too, which is why they are measured before the first line goes
// out. They are not escaped here, so they must not contain the separator.
void Table::Print(std::ostream &out, const std::vector<std::string> &head)
{
    if (width_.size() < head.size()) width_.resize(head.size());
    for (size_t i = 0; i < head.size(); ++i) width_[i] = std::max(width_[i], head[i].size());
    auto line = [&](std::string_view cells) {
        std::string text;
        size_t column = 0;
        // The loop ends at the end of the text, not at a missing separator, so an empty last cell
        // is handled like any other.
        for (size_t from = 0;; ++column) {
            const size_t end = std::min(cells.find('\x1f', from), cells.size());
            text.append(cells, from, end - from);
            if (end == cells.size()) break;
            // Pads to the column width plus a gap of two: "ab" in a column of width 3 gets three
            // spaces. The width is at least the cell's length, since Add and the head loop raised
            // it, so the unsigned subtraction cannot wrap. The last cell is left unpadded.
            text.append(width_[column] - (end - from) + 2, ' ');
            from = end + 1;
        }
        out << text << "\n";
    };
    std::string header;
    for (size_t i = 0; i < head.size(); ++i) header += (i ? "\x1f" : "") + head[i];
    line(header);
    std::string_view rest(rows_);
    // rest is a view into rows_, so the rows may be cleared only after this loop.
    for (size_t end = rest.find('\n'); end != std::string_view::npos; end = rest.find('\n')) {
        line(rest.substr(0, end));
        rest.remove_prefix(end + 1);
    }
    rows_.clear();
}

void PrintRows(std::ostream &out, const std::vector<std::string> &head,
               const std::vector<std::vector<std::string>> &rows, Format format, const std::vector<bool> &numeric)
{
    if (format == Format::Json) {
        json all = json::array();
        for (const auto &row : rows) {
            json j = json::object();
            // Stops at the shorter of head and row; surplus cells get no key.
            for (size_t i = 0; i < head.size() && i < row.size(); ++i) {
                // Columns beyond the end of numeric count as text. A numeric cell must be "-" or
                // text that parses as JSON: "42" becomes the number 42, "-" becomes null.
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
        Table table;
        for (const auto &row : rows) table.Add(row);
        table.Print(out, head);
    }
}

// CSV and JSON go out record by record, so a long list is not held in memory; table rows are
// collected for Finish.
void RecordWriter::Add(const ledger::Record &record)
{
    // Counted before anything is written, so 1 marks the first record and 0 in Finish means there
    // was none.
    ++count_;
    if (format_ == Format::Table) {
        table_.Add(ListRow(record));
        return;
    }
    if (format_ == Format::Csv) {
        if (count_ == 1) PrintCsvRow(out_, kListColumns);
        PrintCsvRow(out_, ListRow(record));
        return;
    }
    // One element of the array the whole list makes, as that array's dump
    // would write it, each field written straight from the record.
    element_.assign(count_ == 1 ? "[\n  {" : ",\n  {");
    bool first = true;
    // The keys are literals from RecordFields and go in unescaped; the type of value picks the
    // AppendJson overload.
    RecordFields(record, [this, &first](const char *key, const auto &value) {
        element_ += first ? "\n    \"" : ",\n    \"";
        first = false;
        element_ += key;
        element_ += "\": ";
        AppendJson(element_, value);
    });
    element_ += "\n  }";
    // The separating comma stands at the start of the next element, because it is not known here
    // whether another record follows.
    out_ << element_;
}

// Needed even when nothing was added: the table and CSV forms then give the column heads alone,
// and JSON an empty array.
void RecordWriter::Finish()
{
    if (format_ == Format::Table) {
        table_.Print(out_, kListColumns);
    } else if (format_ == Format::Csv) {
        if (count_ == 0) PrintCsvRow(out_, kListColumns);
    } else {
        out_ << (count_ == 0 ? "[]\n" : "\n]\n");
    }
}

void PrintRecord(std::ostream &out, const ledger::Record &record, const std::vector<ledger::Release> &releases,
                 Format format)
{
    json j = RecordJson(record);
    json rel = json::array();
    // A release covers the records up to and including through_record: one through 10 applies to
    // records 7 and 10, not to 11.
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
    // CSV and table columns come from the JSON object, so an open record yields fewer of them than
    // a closed one.
    for (const auto &[key, value] : j.items()) {
        if (key == "released_by") continue;
        head.push_back(key);
        // Strings are taken without their JSON quotes and null becomes an empty cell; numbers and
        // bools keep their JSON spelling.
        row.push_back(value.is_string() ? value.get<std::string>() : value.is_null() ? "" : JsonText(value));
    }
    std::string released;
    // Flattens the releases into one cell, "time at station: reason", joined by "; ".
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
    // The two extra places hold the colon and at least one space: with a longest name of 15,
    // values start after 17 characters.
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
        // Without boards there is no share to give, and the division is avoided: null in JSON, "-"
        // elsewhere.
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
            // JSON carries the unrounded share, while table and CSV round it to one place: 1 of 3
            // boards shows as 33.3.
            const auto y = yield(s);
            j["yield"] = y ? json(*y) : json(nullptr);
            all.push_back(j);
        }
        out << JsonText(all) << "\n";
        return;
    }
    std::vector<std::vector<std::string>> rows;
    for (const auto &s : stats) {
        // The keys come first, so a row needs as many of them as there are columns for the counts
        // to stand under their heads.
        std::vector<std::string> row = s.keys;
        // Same order as the names appended to head above.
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
        // A missing next_free or days_left is null here and "-" in the rows below; per_day and
        // days_left keep their full precision.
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
    // Eight words to a line: the index leaves remainder 7 at each eighth word, which ends the
    // line.
    for (size_t i = 0; i < words.size(); ++i) out << Hex4(words[i]) << (i % 8 == 7 ? "\n" : " ");
    // Closes a partly filled last line, as with 10 words (8 and 2); 16 words have already ended
    // theirs, and no words print nothing.
    if (words.size() % 8 != 0) out << "\n";
}

// held_in and other_in tell where the held and the other record were found, since the two may
// carry the same number. The result has no line end.
std::string ClashLine(const ledger::Clash &clash, const std::string &held_in, const std::string &other_in)
{
    auto board = [](const ledger::Record &r, const std::string &in) {
        return "record " + std::to_string(r.id) + " in " + in + " (station " + r.facts.station + ", adapter " +
               r.facts.pci_location + ", started " + r.facts.started_at + ")";
    };
    return clash.mac + ": " + board(clash.held, held_in) + " and " + board(clash.other, other_in);
}

}  // namespace ledger_tool
