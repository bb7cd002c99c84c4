#include "ledger/record_row.h"

namespace ledger {

const char *const kRecordColumns =
    "r.id, r.started_at, r.station, r.program_version, r.pci_location, r.vendor_id, r.device_id,"
    " r.eeprom_words, r.template_path, r.previous_image, r.mac, r.blocked_by, r.ended_at, r.outcome,"
    " r.word_reached, r.template_sha256, r.written_image, r.exit_status, r.source, r.source_id";

const char *const kInsertRecord =
    "INSERT INTO records (started_at, station, program_version, pci_location, vendor_id, device_id,"
    " eeprom_words, template_path, previous_image, mac, blocked_by, ended_at, outcome, word_reached,"
    " template_sha256, written_image, exit_status, source, source_id)"
    " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19) RETURNING id";

const char *const kCloseSet = "UPDATE records SET ended_at = ?1, outcome = ?2, word_reached = ?3,"
                              " template_sha256 = ?4, written_image = ?5, exit_status = ?6";

Record RecordOfRow(const Row &row)
{
    Record r;
    r.id = row.Int(0);
    r.facts.started_at = row.Text(1);
    r.facts.station = row.Text(2);
    r.facts.program_version = row.Text(3);
    r.facts.pci_location = row.Text(4);
    r.facts.vendor_id = static_cast<uint16_t>(row.Int(5));
    r.facts.device_id = static_cast<uint16_t>(row.Int(6));
    r.facts.eeprom_words = static_cast<uint16_t>(row.Int(7));
    r.facts.template_path = row.Text(8);
    r.facts.previous_image = row.Text(9);
    r.mac = row.Text(10);
    if (!row.IsNull(11)) r.blocked_by = row.Int(11);
    if (!row.IsNull(13)) {
        Closing c;
        c.ended_at = row.Text(12);
        c.outcome = OutcomeFromName(row.Text(13)).value_or(Outcome::Refused);
        c.word_reached = static_cast<uint16_t>(row.Int(14));
        c.template_sha256 = row.Text(15);
        c.written_image = row.Text(16);
        c.exit_status = static_cast<int>(row.Int(17));
        r.closing = c;
    }
    if (!row.IsNull(18)) r.origin = Origin{row.Text(18), row.Int(19)};
    return r;
}

std::vector<Value> InsertParams(const RunFacts &f, const std::string &mac, const Closing *c,
                                std::optional<int64_t> blocked_by, const Origin *origin)
{
    using Type = Value::Type;
    std::vector<Value> p = {f.started_at,
                            f.station,
                            f.program_version,
                            f.pci_location,
                            f.vendor_id,
                            f.device_id,
                            f.eeprom_words,
                            f.template_path,
                            f.previous_image,
                            Value::TextOrNull(mac),
                            Value::IntOrNull(blocked_by)};
    if (c != nullptr) {
        p.insert(p.end(), {c->ended_at, std::string(OutcomeName(c->outcome)), c->word_reached,
                           Value::TextOrNull(c->template_sha256), Value::TextOrNull(c->written_image)});
        // A refusal is one step of a run, not its end: it has no exit status.
        p.push_back(c->outcome == Outcome::Refused ? Value::Null(Type::Int) : Value(c->exit_status));
    } else {
        p.insert(p.end(), {Value::Null(Type::Text), Value::Null(Type::Text), Value::Null(Type::Int),
                           Value::Null(Type::Text), Value::Null(Type::Text), Value::Null(Type::Int)});
    }
    p.push_back(origin != nullptr ? Value(origin->source) : Value::Null(Type::Text));
    p.push_back(origin != nullptr ? Value::IntOrNull(origin->source_id) : Value::Null(Type::Int));
    return p;
}

std::vector<Value> CloseParams(const Closing &c)
{
    return {c.ended_at,
            std::string(OutcomeName(c.outcome)),
            c.word_reached,
            Value::TextOrNull(c.template_sha256),
            Value::TextOrNull(c.written_image),
            c.exit_status};
}

}  // namespace ledger
