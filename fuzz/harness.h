// What the fuzz targets share: the console swapped for the input and a sink,
// and a trap for broken invariants.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

namespace fuzz {

// For the life of one run: standard input reads the given bytes (file
// descriptor 0 is /dev/null, so it is never a terminal), and standard output
// and standard error go to /dev/null. Everything is put back afterwards.
class Console {
public:
    explicit Console(const std::string &input);
    ~Console();
    Console(const Console &) = delete;
    Console &operator=(const Console &) = delete;

private:
    std::string input_;
    FILE *in_, *out_, *err_;
    FILE *saved_in_, *saved_out_, *saved_err_;
    int saved_fd0_;
};

// A file under /tmp holding text, named once per process and target.
std::string WriteTemp(const char *target, const std::string &text);

[[noreturn]] inline void Broken() { __builtin_trap(); }
inline void Require(bool ok)
{
    if (!ok) Broken();
}

}  // namespace fuzz
