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
    // on_terminal: standard input is a pseudo-terminal, as at the bench (the
    // dump's pause then waits for a key instead of taking a left-over line end).
    explicit Child(const std::vector<std::string> &args, bool on_terminal = false);
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;
    ~Child();  // kills and reaps a child still running

    void type(const std::string &text);
    void signal(int sig);
    // Reads until standard output (or error) holds text; false after timeout_ms.
    bool await_out(const std::string &text, int timeout_ms = 10000) { return await(out_, text, timeout_ms); }
    bool await_err(const std::string &text, int timeout_ms = 10000) { return await(err_, text, timeout_ms); }
    // Closes standard input (a pipe; a terminal stays open, as closing it
    // would hang the child up), reads both outputs to the end and reaps the
    // child; its exit status, or 128 + the signal that ended it.
    int finish(int timeout_ms = 30000);

    const std::string &out() const { return out_; }
    const std::string &err() const { return err_; }

private:
    void pump(int timeout_ms);
    bool await(const std::string &seen, const std::string &text, int timeout_ms);

    pid_t pid_ = -1;
    bool on_terminal_ = false;
    int in_ = -1, out_fd_ = -1, err_fd_ = -1;  // in_: the pipe, or the terminal's master side
    std::string out_, err_;
};

}  // namespace simfile
