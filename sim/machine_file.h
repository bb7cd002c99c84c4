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

// The document as the machine file is written: two-space indentation, and
// arrays of plain values (the EEPROM words) eight to a line.
std::string format_machine_file(const nlohmann::json &doc);

// Writes a temporary file in the same directory, syncs it and renames it over
// path. On failure path is untouched and error says why.
bool write_machine_file(const std::string &path, const nlohmann::json &doc, std::string &error);

}  // namespace sim
