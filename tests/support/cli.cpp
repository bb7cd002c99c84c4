/*
 * Starts a program over three pipes and serves them all from one poll loop, so that neither the
 * child nor the test stalls on a full pipe while the other waits. The loop runs until both output
 * streams end or the deadline passes; only then is the child reaped and its status read. The
 * temporary directories sit under one root that a static object removes at exit.
 */
#include "support/cli.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/argv.h"

namespace test {

RunResult run_program(const std::string &path, const std::vector<std::string> &args, const std::string &input,
                      int timeout_s, const std::function<void(pid_t)> &started)
{
    int in_pipe[2], out_pipe[2], err_pipe[2];
    // Close-on-exec: tests start children from several threads at once, and a
    // child that inherited another run's stdin write end would keep that run
    // from ever reading the end of its input (dup2 clears the flag on 0-2).
    if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in_pipe[0], 0);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) close(fd);
        ExecProgram(path, args);
    }
    if (started) started(pid);
    // While the parent held a write end open, read would never report the end of that stream and
    // the loop would run to its deadline.
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    // A child may exit without reading its input; write must then fail with EPIPE instead of
    // killing the test process.
    signal(SIGPIPE, SIG_IGN);
    // A blocking write of more than the pipe holds would stop the draining below. This way the
    // rest waits for the next POLLOUT.
    fcntl(in_pipe[1], F_SETFL, O_NONBLOCK);

    RunResult r;
    size_t written = 0;
    if (input.empty()) {
        close(in_pipe[1]);
        in_pipe[1] = -1;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
    bool out_open = true, err_open = true;
    while (out_open || err_open) {
        struct pollfd fds[3];
        int n = 0;
        int out_i = -1, err_i = -1, in_i = -1;
        if (out_open) {
            fds[n] = {out_pipe[0], POLLIN, 0};
            out_i = n++;
        }
        if (err_open) {
            fds[n] = {err_pipe[0], POLLIN, 0};
            err_i = n++;
        }
        if (in_pipe[1] >= 0) {
            fds[n] = {in_pipe[1], POLLOUT, 0};
            in_i = n++;
        }
        auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            r.timed_out = true;
            kill(pid, SIGKILL);
            break;
        }
        // After EINTR the revents are still 0, so nothing is read and the next round works out the
        // time left again.
        if (poll(fds, n, static_cast<int>(left)) < 0 && errno != EINTR) break;
        char buf[4096];
        auto drain = [&](int idx, int fd, std::string &to, bool &open) {
            // A closed pipe with nothing left in it may report POLLHUP alone; the read that
            // follows returns 0 and ends the stream.
            if (idx < 0 || !(fds[idx].revents & (POLLIN | POLLHUP | POLLERR))) return;
            ssize_t got = read(fd, buf, sizeof buf);
            if (got > 0)
                to.append(buf, static_cast<size_t>(got));
            else
                open = false;
        };
        drain(out_i, out_pipe[0], r.out, out_open);
        drain(err_i, err_pipe[0], r.err, err_open);
        if (in_i >= 0 && (fds[in_i].revents & (POLLOUT | POLLERR | POLLHUP))) {
            ssize_t put = write(in_pipe[1], input.data() + written, input.size() - written);
            if (put > 0) written += static_cast<size_t>(put);
            if (put < 0 || written == input.size()) {
                close(in_pipe[1]);
                in_pipe[1] = -1;
            }
        }
    }
    if (in_pipe[1] >= 0) close(in_pipe[1]);
    close(out_pipe[0]);
    close(err_pipe[0]);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    // A child killed at the deadline gives -1; one that could not be executed gives 127, from
    // ExecProgram.
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    return r;
}

RunResult run_sim(const std::vector<std::string> &args, const std::string &input)
{
    return run_program(MACSTAMP_SIM_PATH, args, input);
}

namespace {
struct TempRoot {
    std::string path;
    ~TempRoot()
    {
        if (!path.empty()) std::filesystem::remove_all(path);
    }
};
TempRoot g_root;
}  // namespace

// The first call makes the root, and calls then return root/0, root/1 and so on.
std::string temp_dir()
{
    static int n = 0;
    if (g_root.path.empty()) {
        char tmpl[] = "/tmp/macstamp-test-XXXXXX";
        g_root.path = mkdtemp(tmpl);
    }
    std::string dir = g_root.path + "/" + std::to_string(n++);
    std::filesystem::create_directories(dir);
    return dir;
}

std::string write_file(const std::string &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// A file that cannot be opened reads as "", which PgServer::Get takes as no state.
std::string read_file(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

}  // namespace test
