// Stations of a production line on the simulated bench: each its own
// macstamp-sim process with its own machine file, all on one shared ledger.
#pragma once
#include <string>
#include <vector>

#include "support/cli.h"

namespace test {

struct Station {
    std::string name;
    std::string machine;  // the station's bench PC, made on its first run
};

// Stations named station-0 ... station-(n-1), each with a fresh machine file.
std::vector<Station> MakeStations(int n);

// One programming run of adapter 0 with the example 64-word template, the
// typed input given, against the ledger at location; started is told the
// station's process id.
RunResult ProgramRun(const Station &station, const std::string &location, const std::string &input,
                     const std::function<void(pid_t)> &started = nullptr);

// Every station's run at once, station i typing inputs[i].
std::vector<RunResult> ProgramAtOnce(const std::vector<Station> &stations, const std::string &location,
                                     const std::vector<std::string> &inputs);

// How often text occurs in all.
int Count(const std::string &all, const std::string &text);

}  // namespace test
