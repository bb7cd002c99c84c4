// The command line of macstamp-ledger: one command, its operands, long options.
#pragma once
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ledger/result.h"

namespace ledger_tool {

struct Args {
    bool help = false;
    std::string command;                        // list, show, backup, release, stats, init, copy, block
    std::vector<std::string> operands;          // after the command
    std::map<std::string, std::string> values;  // option name without "--" -> value

    std::optional<std::string> Value(const std::string &name) const;
    // A flag (an option without a value) was given.
    bool Has(const std::string &name) const { return values.count(name) != 0; }
};

// --name VALUE and --name=VALUE, flags as --name, anywhere on the line; "--"
// ends the options.
ledger::Result<Args> ParseArgs(int argc, char *argv[]);

// The options each command takes, --ledger and --help besides.
ledger::Status CheckOptions(const Args &args);

}  // namespace ledger_tool
