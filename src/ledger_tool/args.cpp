/*
 * Splits the command line into a command, its operands and its options, in two stages. ParseArgs
 * knows only which options exist and whether they take a value, so options may stand before the
 * command; CheckOptions then holds them against the command's own set. Both stop at the first
 * problem and return it as an error worded for the user.
 */
#include "ledger_tool/args.h"

#include <algorithm>
#include <set>

namespace ledger_tool {

namespace {

// CheckOptions knows a command only by its entry here. An option named here must also be in one of
// the two sets below, or ParseArgs refuses it first.
const std::map<std::string, std::set<std::string>> kCommandOptions = {
    {"list", {"mac", "station", "since", "until", "outcome", "format", "clashes"}},
    {"show", {"format"}},
    {"backup", {}},
    {"release", {"reason", "station"}},
    {"stats", {"since", "until", "format", "by"}},
    {"init", {"station-role", "supervisor-role", "apply-grants"}},
    {"copy", {"accept-clashes"}},
    {"block", {"name", "format"}},
    {"serve", {"listen", "token-file"}},
};

const std::set<std::string> kValueOptions = {"ledger",  "mac",        "station",      "since",          "until",
                                             "outcome", "format",     "reason",       "name",           "by",
                                             "listen",  "token-file", "station-role", "supervisor-role"};
// Options that stand alone; present, their value is empty.
const std::set<std::string> kFlagOptions = {"clashes", "accept-clashes", "apply-grants"};

}  // namespace

std::optional<std::string> Args::Value(const std::string &name) const
{
    auto it = values.find(name);
    if (it == values.end()) return std::nullopt;
    return it->second;
}

ledger::Result<Args> ParseArgs(int argc, char *argv[])
{
    Args args;
    bool options_done = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (!options_done && arg == "--") {
            options_done = true;
            continue;
        }
        if (!options_done && (arg == "--help" || arg == "-h")) {
            args.help = true;
            continue;
        }
        if (!options_done && arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
            std::string name = arg.substr(2);
            std::optional<std::string> value;
            // Only the first '=' splits, so --reason=a=b has the value "a=b".
            if (auto eq = name.find('='); eq != std::string::npos) {
                value = name.substr(eq + 1);
                name.resize(eq);
            }
            if (kFlagOptions.count(name)) {
                if (value) return ledger::Error{"--" + name + " takes no value"};
                // Has sees the flag by its key, and Value returns an empty string for it rather
                // than nothing.
                args.values[name] = "";
                continue;
            }
            if (!kValueOptions.count(name)) return ledger::Error{"unknown option --" + name};
            if (!value) {
                if (i + 1 >= argc) return ledger::Error{"--" + name + " needs a value"};
                // The next argument is taken as it is, even if it begins with dashes; the
                // increment keeps it from being read again as an operand.
                value = argv[++i];
            }
            // An option given twice keeps its last value.
            args.values[name] = *value;
            continue;
        }
        if (!options_done && arg.size() > 1 && arg[0] == '-') return ledger::Error{"unknown option " + arg};
        if (args.command.empty())
            args.command = arg;
        else
            args.operands.push_back(arg);
    }
    return args;
}

ledger::Status CheckOptions(const Args &args)
{
    auto allowed = kCommandOptions.find(args.command);
    if (allowed == kCommandOptions.end()) return ledger::Error{"unknown command " + args.command};
    for (const auto &[name, value] : args.values) {
        // Passed for every command, since no set lists it; copy, which takes no --ledger, refuses
        // it itself.
        if (name == "ledger") continue;
        if (!allowed->second.count(name)) return ledger::Error{"--" + name + " does not go with " + args.command};
    }
    return ledger::Ok();
}

}  // namespace ledger_tool
