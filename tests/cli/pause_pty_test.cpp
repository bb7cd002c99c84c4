// The pause of a 256-word dump on a real terminal: the line end of the MAC
// entry is not the key, the key is not echoed, and the terminal is left as
// it was found.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "support/argv.h"
#include "support/cli.h"
#include "support/expected.h"

namespace {

// Reads from the terminal's master side until needle has been seen (or, with
// an empty needle, until the other side closes), for at most ms milliseconds.
std::string ReadUntil(int master, const std::string &needle, int ms)
{
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (needle.empty() || got.find(needle) == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{master, POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        char buf[512];
        ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, static_cast<size_t>(n));
    }
    return got;
}

bool Cooked(int fd)
{
    termios t;
    return tcgetattr(fd, &t) == 0 && (t.c_lflag & ECHO) && (t.c_lflag & ICANON) && (t.c_lflag & ISIG);
}

// The program on the terminal's other side; killed if a check ends the test
// before it has ended by itself.
struct Child {
    pid_t pid;
    ~Child()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    // The exit status, waiting at most ms milliseconds; -1 when it has not ended.
    int Wait(int ms)
    {
        int wstatus = 0;
        for (int waited = 0; waited <= ms; waited += 10) {
            if (waitpid(pid, &wstatus, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
            }
            usleep(10 * 1000);
        }
        return -1;
    }
};

}  // namespace

TEST(TerminalPause, WaitsForAFreshKeyWithoutEchoAndRestoresTheTerminal)
{
    const std::string machine = test::temp_dir() + "/bench.json";
    const std::string eep = std::string(MACSTAMP_SOURCE_DIR) + "/examples/82546eb-256.eep";
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) test::ExecProgram(MACSTAMP_SIM_PATH, {"--machine", machine, "-a", "2", "-i", eep, "-d"});
    Child child{pid};
    ASSERT_TRUE(Cooked(master));
    std::string shown = ReadUntil(master, "for LAN 3: ", 10000);
    ASSERT_NE(shown.find("for LAN 3: "), std::string::npos) << shown;
    ASSERT_EQ(write(master, (test::kMac + "\n").c_str(), test::kMac.size() + 1),
              static_cast<ssize_t>(test::kMac.size() + 1));
    shown = ReadUntil(master, "Press any key to continue...\r\n", 10000);
    ASSERT_NE(shown.find("Press any key to continue...\r\n"), std::string::npos) << shown;

    // The line end that ended the address is not taken as the key.
    EXPECT_EQ(ReadUntil(master, "", 300), "");
    EXPECT_FALSE(Cooked(master));
    ASSERT_EQ(write(master, "x", 1), 1);
    const std::string rest = ReadUntil(master, "", 10000);
    EXPECT_EQ(rest.find('x'), std::string::npos) << rest;
    size_t lines = 0;
    for (size_t at = rest.find("\r\n"); at != std::string::npos; at = rest.find("\r\n", at + 2)) ++lines;
    EXPECT_EQ(lines, 16u) << rest;

    EXPECT_EQ(child.Wait(5000), 0);
    EXPECT_TRUE(Cooked(master));
    close(master);
}
