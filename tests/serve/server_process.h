// macstamp-ledger serve started as a process of its own, its address read
// from the line it prints; ended with SIGTERM when the object goes.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

namespace test {

class ServerProcess {
public:
    // Starts it and waits for its first line; url() stays empty when the
    // server ended instead (status() then says how).
    explicit ServerProcess(const std::vector<std::string> &args);
    ~ServerProcess();
    ServerProcess(const ServerProcess &) = delete;
    ServerProcess &operator=(const ServerProcess &) = delete;

    const std::string &url() const { return url_; }
    // Sends SIGTERM and waits up to timeout_s; the exit status, -1 after a
    // signal or when it did not end in time.
    int Stop(int timeout_s = 10);

private:
    pid_t pid_ = -1;
    std::string url_;
};

}  // namespace test
