// The console of a run inside this process: for the life of a Console,
// descriptor 0 (and stdin over it) reads the given bytes from their start,
// as the run's own reads of descriptor 0 do, and with
// Output::Discard standard output and standard error go to /dev/null.
// Everything is put back afterwards. Shared by the tests, the benchmarks and
// the fuzz targets.
#pragma once
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

namespace test {

enum class Output { Keep, Discard };

class Console {
public:
    explicit Console(const std::string &input, Output output = Output::Keep)
    {
        if (output == Output::Discard) {
            out_ = std::fopen("/dev/null", "w");
            err_ = std::fopen("/dev/null", "w");
        }
        // A file in memory rather than a pipe: any amount of input is there
        // at once, without a writer, and rewind() is a seek.
        const int in = memfd_create("console", MFD_CLOEXEC);
        const bool filled = in >= 0 && write(in, input.data(), input.size()) == static_cast<ssize_t>(input.size());
        const int null_out = output == Output::Discard ? open("/dev/null", O_WRONLY) : -1;
        const bool opened = filled && (output == Output::Keep || (out_ != nullptr && err_ != nullptr && null_out >= 0));
        if (opened) swap_in(in, null_out);
        if (in >= 0) close(in);
        if (null_out >= 0) close(null_out);
        if (ok_) rewind();
        if (!ok_) close_streams();
    }
    ~Console()
    {
        if (ok_) {
            std::fflush(stdout);
            std::fflush(stderr);
            // Nothing read ahead from this input may reach the next reader.
            rewind();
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
        if (ok_) std::rewind(stdin);
    }

private:
    void swap_in(int in, int null_out)
    {
        // What the caller has buffered must reach the real output first.
        std::cout.flush();
        std::fflush(stdout);
        std::fflush(stderr);
        // The key wait and the clean screen look at the descriptors to decide
        // whether they have a terminal: neither ever finds one here.
        saved_fd0_ = dup(STDIN_FILENO);
        if (dup2(in, STDIN_FILENO) != STDIN_FILENO) return drop(saved_fd0_);
        if (null_out >= 0) {
            saved_fd1_ = dup(STDOUT_FILENO);
            if (dup2(null_out, STDOUT_FILENO) != STDOUT_FILENO) {
                drop(saved_fd1_);
                return put_back(saved_fd0_, STDIN_FILENO);
            }
        }
        saved_out_ = stdout;
        saved_err_ = stderr;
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
        for (FILE **f : {&out_, &err_}) {
            if (*f != nullptr) std::fclose(*f);
            *f = nullptr;
        }
    }

    FILE *out_ = nullptr, *err_ = nullptr;
    FILE *saved_out_ = nullptr, *saved_err_ = nullptr;
    int saved_fd0_ = -1, saved_fd1_ = -1;
    bool ok_ = false;
};

}  // namespace test
