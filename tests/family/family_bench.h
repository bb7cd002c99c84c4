// One controller on a simulated bench, as the family tests need it: its PCI
// function, a template, a programming run, and the part's words afterwards.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "support/cli.h"
#include "support/expected.h"
#include "support/machine_doc.h"

namespace family {

// A controller at 00:03.0 (adapter 0) of device_id with a part of words:
// the byte register at I/O BAR 0x14 + 0x0E (8255x), at BAR 0x18 + 0x14
// (82544GC), or EECD behind the I/O BAR at 0x18.
test::PciFunction Controller(uint16_t device_id, int words);

// The machine file of these functions, written to a fresh directory.
std::string BenchFile(const std::vector<test::PciFunction> &functions);

// A template of count words: words 3 to 63 a pattern, the rest tail.
test::Words Template(size_t count, uint16_t tail);

// macstamp-sim on the machine file with args, the operator typing input.
test::RunResult Sim(const std::string &machine, std::vector<std::string> args, const std::string &input = "");

}  // namespace family
