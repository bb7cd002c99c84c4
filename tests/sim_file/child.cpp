#include "sim_file/child.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "support/argv.h"

namespace simfile {

Child::Child(const std::vector<std::string> &args, bool on_terminal) : on_terminal_(on_terminal)
{
    int in[2], out[2], err[2];
    // in[0] is what the child reads, in[1] where the test types.
    // Close-on-exec, so a second child alive at once never holds this one's
    // input open (dup2 clears the flag on 0-2).
    bool made = on_terminal ? openpty(&in[1], &in[0], nullptr, nullptr, nullptr) == 0 &&
                                  fcntl(in[1], F_SETFD, FD_CLOEXEC) == 0 && fcntl(in[0], F_SETFD, FD_CLOEXEC) == 0
                            : pipe2(in, O_CLOEXEC) == 0;
    if (!made || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
        if (on_terminal) {
            // Its own session with the terminal as controlling terminal, as a
            // login shell would hand it over.
            setsid();
            ioctl(in[0], TIOCSCTTY, 0);
        }
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
        test::ExecProgram(MACSTAMP_SIM_PATH, args);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    in_ = in[1];
    out_fd_ = out[0];
    err_fd_ = err[0];
    ::signal(SIGPIPE, SIG_IGN);
}

Child::~Child()
{
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    for (int fd : {in_, out_fd_, err_fd_})
        if (fd >= 0) close(fd);
}

void Child::type(const std::string &text)
{
    if (in_ >= 0 && write(in_, text.data(), text.size()) < 0) {
        close(in_);
        in_ = -1;
    }
}

void Child::signal(int sig)
{
    if (pid_ > 0) kill(pid_, sig);
}

// One poll over the open outputs, appending what came.
void Child::pump(int timeout_ms)
{
    struct pollfd fds[2];
    int n = 0;
    if (out_fd_ >= 0) fds[n++] = {out_fd_, POLLIN, 0};
    if (err_fd_ >= 0) fds[n++] = {err_fd_, POLLIN, 0};
    if (n == 0 || poll(fds, static_cast<nfds_t>(n), timeout_ms) <= 0) return;
    for (int i = 0; i < n; ++i) {
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        char buf[4096];
        ssize_t got = read(fds[i].fd, buf, sizeof buf);
        bool is_out = fds[i].fd == out_fd_;
        if (got > 0) {
            (is_out ? out_ : err_).append(buf, static_cast<size_t>(got));
        } else {
            close(fds[i].fd);
            (is_out ? out_fd_ : err_fd_) = -1;
        }
    }
}

bool Child::await(const std::string &seen, const std::string &text, int timeout_ms)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (seen.find(text) == std::string::npos) {
        auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0 || (out_fd_ < 0 && err_fd_ < 0)) return false;
        pump(static_cast<int>(left));
    }
    return true;
}

int Child::finish(int timeout_ms)
{
    if (in_ >= 0 && !on_terminal_) {
        close(in_);
        in_ = -1;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (out_fd_ >= 0 || err_fd_ >= 0) {
        auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) return -1;  // the destructor kills it
        pump(static_cast<int>(left));
    }
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace simfile
