// What the fuzz targets share: the console swapped for the input and a sink,
// and a trap for broken invariants.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "tests/support/argv.h"
#include "tests/support/console.h"

namespace fuzz {

[[noreturn]] inline void Broken() { __builtin_trap(); }
inline void Require(bool ok)
{
    if (!ok) Broken();
}

// For the life of one run: standard input reads the given bytes, and
// standard output and standard error go to /dev/null.
class Console {
public:
    explicit Console(const std::string &input) : console_(input, test::Output::Discard) { Require(console_.ok()); }

private:
    test::Console console_;
};

// A file under /tmp holding text, named once per process and target.
std::string WriteTemp(const char *target, const std::string &text);

}  // namespace fuzz
