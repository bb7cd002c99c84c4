// The console of a run inside this process: for the life of a Console,
// standard input reads the given bytes from their start, and with
// Output::Discard standard output and standard error go to /dev/null.
// Everything is put back afterwards. Shared by the tests, the benchmarks and
// the fuzz targets.
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <utility>

namespace test {

enum class Output { Keep, Discard };

class Console {
public:
    explicit Console(std::string input, Output output = Output::Keep) : input_(std::move(input))
    {
        // fmemopen cannot open an empty buffer on every libc.
        in_ = input_.empty() ? std::fopen("/dev/null", "r") : fmemopen(input_.data(), input_.size(), "r");
        if (output == Output::Discard) {
            out_ = std::fopen("/dev/null", "w");
            err_ = std::fopen("/dev/null", "w");
        }
        const int null_in = open("/dev/null", O_RDONLY);
        const int null_out = output == Output::Discard ? open("/dev/null", O_WRONLY) : -1;
        const bool opened =
            in_ != nullptr && (output == Output::Keep || (out_ != nullptr && err_ != nullptr && null_out >= 0));
        if (opened && null_in >= 0) swap_in(null_in, null_out);
        if (null_in >= 0) close(null_in);
        if (null_out >= 0) close(null_out);
        if (!ok_) close_streams();
    }
    ~Console()
    {
        if (ok_) {
            std::fflush(stdout);
            std::fflush(stderr);
            stdin = saved_in_;
            stdout = saved_out_;
            stderr = saved_err_;
            put_back(saved_fd0_, STDIN_FILENO);
            if (out_ != nullptr) put_back(saved_fd1_, STDOUT_FILENO);
        }
        close_streams();
    }
    Console(const Console &) = delete;
    Console &operator=(const Console &) = delete;

    bool ok() const { return ok_; }
    // The input from its start again, for the next run.
    void rewind()
    {
        if (in_ != nullptr) std::rewind(in_);
    }

private:
    void swap_in(int null_in, int null_out)
    {
        // What the caller has buffered must reach the real output first.
        std::cout.flush();
        std::fflush(stdout);
        std::fflush(stderr);
        // The key wait and the clean screen look at the descriptors to decide
        // whether they have a terminal: neither ever finds one here.
        saved_fd0_ = dup(STDIN_FILENO);
        if (dup2(null_in, STDIN_FILENO) != STDIN_FILENO) return drop(saved_fd0_);
        if (null_out >= 0) {
            saved_fd1_ = dup(STDOUT_FILENO);
            if (dup2(null_out, STDOUT_FILENO) != STDOUT_FILENO) {
                drop(saved_fd1_);
                return put_back(saved_fd0_, STDIN_FILENO);
            }
        }
        saved_in_ = stdin;
        saved_out_ = stdout;
        saved_err_ = stderr;
        stdin = in_;
        // Descriptor 2 stays as it is, so a sanitizer's report still shows.
        if (out_ != nullptr) stdout = out_;
        if (err_ != nullptr) stderr = err_;
        ok_ = true;
    }
    static void drop(int &saved)
    {
        if (saved >= 0) close(saved);
        saved = -1;
    }
    // A descriptor that was closed before (nothing saved) is closed again.
    static void put_back(int &saved, int fd)
    {
        if (saved >= 0) {
            dup2(saved, fd);
            close(saved);
        } else {
            close(fd);
        }
        saved = -1;
    }
    void close_streams()
    {
        for (FILE **f : {&in_, &out_, &err_}) {
            if (*f != nullptr) std::fclose(*f);
            *f = nullptr;
        }
    }

    std::string input_;
    FILE *in_ = nullptr, *out_ = nullptr, *err_ = nullptr;
    FILE *saved_in_ = nullptr, *saved_out_ = nullptr, *saved_err_ = nullptr;
    int saved_fd0_ = -1, saved_fd1_ = -1;
    bool ok_ = false;
};

}  // namespace test
