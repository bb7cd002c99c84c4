// macstamp-sim running beside the test: its standard input fed a piece at a
// time and its standard error watched while it runs, for runs that must be
// caught in the middle (waiting for a lock, or at the MAC prompt).
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

namespace simfile {

class Child {
public:
    explicit Child(const std::vector<std::string> &args);
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;
    ~Child();  // kills and reaps a child still running

    void type(const std::string &text);
    void signal(int sig);
    // Reads until standard output (or error) holds text; false after timeout_ms.
    bool await_out(const std::string &text, int timeout_ms = 10000) { return await(out_, text, timeout_ms); }
    bool await_err(const std::string &text, int timeout_ms = 10000) { return await(err_, text, timeout_ms); }
    // Closes standard input, reads both outputs to the end and reaps the
    // child; its exit status, or 128 + the signal that ended it.
    int finish(int timeout_ms = 30000);

    const std::string &out() const { return out_; }
    const std::string &err() const { return err_; }

private:
    void pump(int timeout_ms);
    bool await(const std::string &seen, const std::string &text, int timeout_ms);

    pid_t pid_ = -1;
    int in_ = -1, out_fd_ = -1, err_fd_ = -1;
    std::string out_, err_;
};

}  // namespace simfile
