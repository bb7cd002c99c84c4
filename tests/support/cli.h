// Runs a program as a child process with the given standard input and
// collects its standard output, standard error and exit status.
#pragma once
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace test {

struct RunResult {
    std::string out;
    std::string err;
    int status = -1;  // exit status, or -1 when killed by a signal
    bool timed_out = false;
};

// started, when given, is told the child's process id as soon as it runs
// (for a test that signals it from another thread).
RunResult run_program(const std::string &path, const std::vector<std::string> &args, const std::string &input = "",
                      int timeout_s = 60, const std::function<void(pid_t)> &started = nullptr);

// macstamp-sim with the given arguments.
RunResult run_sim(const std::vector<std::string> &args, const std::string &input = "");

// A fresh temporary directory, removed at exit of the test process.
std::string temp_dir();
std::string write_file(const std::string &path, const std::string &text);
std::string read_file(const std::string &path);

}  // namespace test
