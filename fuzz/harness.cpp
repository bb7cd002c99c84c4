/*
 * Puts a fuzz input into a file for targets that read from a path, and remembers the path so that
 * a global's destructor can unlink it at exit.
 */
#include "harness.h"

#include <unistd.h>

#include <algorithm>
#include <vector>

namespace fuzz {

namespace {
// The temporary files go when the process ends.
struct TempFiles {
    std::vector<std::string> paths;
    ~TempFiles()
    {
        for (const std::string &p : paths) unlink(p.c_str());
    }
};
TempFiles g_temp;
}  // namespace

std::string WriteTemp(const char *target, const std::string &text)
{
    std::string path = "/tmp/macstamp-fuzz-" + std::string(target) + "-" + std::to_string(getpid());
    // Repeated calls give the same path, so it is listed once while the file is overwritten.
    if (std::find(g_temp.paths.begin(), g_temp.paths.end(), path) == g_temp.paths.end()) g_temp.paths.push_back(path);
    FILE *f = std::fopen(path.c_str(), "wb");
    Require(f != nullptr);
    Require(std::fwrite(text.data(), 1, text.size(), f) == text.size());
    Require(std::fclose(f) == 0);
    return path;
}

}  // namespace fuzz
