#include "harness.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace fuzz {

Console::Console(const std::string &input) : input_(input)
{
    // fmemopen cannot open an empty buffer on every libc.
    in_ = input_.empty() ? std::fopen("/dev/null", "r") : fmemopen(input_.data(), input_.size(), "r");
    out_ = std::fopen("/dev/null", "w");
    err_ = std::fopen("/dev/null", "w");
    Require(in_ != nullptr && out_ != nullptr && err_ != nullptr);
    std::fflush(stdout);
    std::fflush(stderr);
    saved_in_ = stdin;
    saved_out_ = stdout;
    saved_err_ = stderr;
    stdin = in_;
    stdout = out_;
    stderr = err_;
    // The key wait looks at descriptor 0 to decide whether it has a terminal.
    saved_fd0_ = dup(STDIN_FILENO);
    int null_fd = open("/dev/null", O_RDONLY);
    Require(null_fd >= 0 && dup2(null_fd, STDIN_FILENO) == STDIN_FILENO);
    close(null_fd);
}

Console::~Console()
{
    stdin = saved_in_;
    stdout = saved_out_;
    stderr = saved_err_;
    std::fclose(in_);
    std::fclose(out_);
    std::fclose(err_);
    if (saved_fd0_ >= 0) {
        dup2(saved_fd0_, STDIN_FILENO);
        close(saved_fd0_);
    } else {
        close(STDIN_FILENO);
    }
}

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
    if (std::find(g_temp.paths.begin(), g_temp.paths.end(), path) == g_temp.paths.end()) g_temp.paths.push_back(path);
    FILE *f = std::fopen(path.c_str(), "wb");
    Require(f != nullptr);
    Require(std::fwrite(text.data(), 1, text.size(), f) == text.size());
    Require(std::fclose(f) == 0);
    return path;
}

}  // namespace fuzz
