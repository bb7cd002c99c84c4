// The machine file on disk: reading it, and writing it back so that a crash
// never leaves half a file behind.
#pragma once
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace sim {

enum class FileRead { Loaded, Missing, Failed };

// Reads and parses path. On Failed, error says where ("line 3, column 7: not
// valid JSON") or why ("cannot read: Permission denied").
FileRead read_machine_file(const std::string &path, nlohmann::json &doc, std::string &error);

// Parses the text of a machine file; on failure error says where, as above.
bool parse_machine_text(const std::string &text, nlohmann::json &doc, std::string &error);

// The document as the machine file is written: two-space indentation, and
// arrays of plain values (the EEPROM words) eight to a line.
std::string format_machine_file(const nlohmann::json &doc);

// Replaces path (not a symlink) with the document, keeping its owner, group
// and mode: a synced new file renamed over it, or, where a new file could not
// keep those or path has other hard links, a rewrite in place. On failure
// error says why ("cannot save: ...").
bool write_machine_file(const std::string &path, const nlohmann::json &doc, std::string &error);

}  // namespace sim
