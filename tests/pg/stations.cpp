/*
 * Runs simulated stations as separate macstamp-sim processes against one ledger. MakeStations
 * supplies the names and machine files, ProgramRun starts one process and returns its result, and
 * ProgramAtOnce calls it from one thread per station and waits for them all. Results keep the
 * order of the stations.
 */
#include "stations.h"

#include <thread>

namespace test {

std::vector<Station> MakeStations(int n)
{
    std::vector<Station> stations;
    // The file name is the same for every station, so they stay apart only because temp_dir()
    // gives another directory on each call.
    for (int i = 0; i < n; ++i) stations.push_back({"station-" + std::to_string(i), temp_dir() + "/bench.json"});
    return stations;
}

RunResult ProgramRun(const Station &station, const std::string &location, const std::string &input,
                     const std::function<void(pid_t)> &started)
{
    const std::string eep = std::string(MACSTAMP_SOURCE_DIR) + "/examples/82559-64.eep";
    return run_program(
        MACSTAMP_SIM_PATH,
        {"--machine", station.machine, "-a", "0", "-i", eep, "--ledger", location, "--station", station.name}, input,
        60, started);
}

std::vector<RunResult> ProgramAtOnce(const std::vector<Station> &stations, const std::string &location,
                                     const std::vector<std::string> &inputs)
{
    std::vector<RunResult> results(stations.size());
    std::vector<std::thread> runs;
    // results has its full size before any thread starts, so each thread writes its own element
    // without a lock. i is captured by value because the loop goes on changing it.
    for (size_t i = 0; i < stations.size(); ++i)
        runs.emplace_back([&, i] { results[i] = ProgramRun(stations[i], location, inputs[i]); });
    for (auto &t : runs) t.join();
    return results;
}

int Count(const std::string &all, const std::string &text)
{
    int n = 0;
    for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + text.size())) ++n;
    return n;
}

}  // namespace test
