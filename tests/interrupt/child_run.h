// One programming run of the tool's core on the default simulated bench, in a
// child process, with a hook that sees every command the chosen adapter's
// part decodes: the hook can send the process a signal at a chosen word, or
// wear out a cell, exactly when that word is on the bus.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sim/eeprom93.h"

namespace interrupt_test {

using Words = std::vector<uint16_t>;

// Called in the child for each command the part decodes, as it decodes it.
using OnCommand = std::function<void(const sim::EepromCommand &, sim::Eeprom93 &)>;

struct ChildRun {
    int status = -1;       // macstamp_main's result; -1 when the child did not get that far
    std::string out, err;  // the run's standard output and standard error
    Words before, after;   // the part's words before and after the run
    bool write_enabled = true;
    bool request_bit = true;  // EECD.REQ after the run (false in the byte flavour)
    // Captured when a held job stop finally stopped the child: the part and
    // the request bit at that moment, and how many words had been written.
    bool stopped = false;
    bool write_enabled_at_stop = true;
    bool request_bit_at_stop = true;
    size_t writes_at_stop = 0;
    int last_read_at_stop = -1;  // the word address of the last read then
};

// Called in the child just before the run, with its standard streams set.
using BeforeRun = std::function<void()>;

// Runs macstamp_main("-a", adapter, "-i", eep) with the test MAC address on
// standard input. A child that stops (job control) is continued.
ChildRun RunChild(int adapter, const std::string &eep, const OnCommand &hook);
// The same with other options after "-a", adapter.
ChildRun RunChildWith(int adapter, const std::vector<std::string> &options, const OnCommand &hook,
                      const BeforeRun &before = nullptr);

// The example template of a default bench adapter.
std::string TemplateOf(int adapter);

}  // namespace interrupt_test
