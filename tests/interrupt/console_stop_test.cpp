// The real macstamp-sim on a pseudo-terminal, as an operator's console: a
// signal while the run waits for the operator ends it cleanly, and the
// terminal is left as it was found.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/argv.h"
#include "support/cli.h"
#include "support/param_names.h"

namespace {

using Clock = std::chrono::steady_clock;

class PtyRun {
public:
    explicit PtyRun(const std::vector<std::string> &args)
    {
        pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
        if (pid_ == 0) test::ExecProgram(MACSTAMP_SIM_PATH, args);
    }
    ~PtyRun()
    {
        if (pid_ > 0 && !ended_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
    }
    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    const std::string &output() const { return out_; }

    // Reads what the program shows until text appears; false after timeout.
    bool WaitFor(const std::string &text, std::chrono::seconds timeout = std::chrono::seconds(30))
    {
        const auto deadline = Clock::now() + timeout;
        while (out_.find(text) == std::string::npos) {
            if (Clock::now() > deadline || !Drain(50)) return false;
        }
        return true;
    }

    // Waits until the terminal's local modes satisfy pred; false on timeout.
    template <class Pred>
    bool WaitForModes(Pred pred, std::chrono::seconds timeout = std::chrono::seconds(30))
    {
        const auto deadline = Clock::now() + timeout;
        for (;;) {
            if (pred(Modes())) return true;
            if (Clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    tcflag_t Modes() const
    {
        termios t{};
        tcgetattr(master_, &t);
        return t.c_lflag;
    }

    void Type(const std::string &keys) { (void)!write(master_, keys.data(), keys.size()); }

    // Collects the rest of the output and the exit status (-1 if killed or on
    // timeout). repeat, when set, is called every second until the end: a
    // signal that arrived just before the program started to wait is resent.
    int Finish(const std::function<void()> &repeat = nullptr)
    {
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        auto next = Clock::now() + std::chrono::seconds(1);
        int wstatus = 0;
        for (;;) {
            Drain(20);
            pid_t got = waitpid(pid_, &wstatus, WNOHANG);
            if (got == pid_) break;
            if (Clock::now() > deadline) return -1;
            if (repeat && Clock::now() > next) {
                repeat();
                next = Clock::now() + std::chrono::seconds(1);
            }
        }
        ended_ = true;
        while (Drain(20)) {}
        return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    }

private:
    // One read of available output; false when nothing more will come.
    bool Drain(int ms)
    {
        pollfd p{master_, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0) return true;
        char buf[4096];
        ssize_t got = read(master_, buf, sizeof buf);
        if (got <= 0) return false;
        out_.append(buf, static_cast<size_t>(got));
        return true;
    }

    pid_t pid_ = -1;
    int master_ = -1;
    bool ended_ = false;
    std::string out_;
};

constexpr tcflag_t kCooked = ICANON | ECHO | ISIG;

struct PauseCase {
    const char *name;
    int sig;
};

class PauseStopTest : public ::testing::TestWithParam<PauseCase> {};

// The 256-word dump waits for a key with the terminal in raw mode; a signal
// from outside (a closed terminal, a supervisor) must not leave it that way.
TEST_P(PauseStopTest, TerminalIsRestored)
{
    PtyRun run({"-a", "2", "-d"});
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.WaitFor("Press any key to continue...")) << run.output();
    ASSERT_TRUE(run.WaitForModes([](tcflag_t m) { return (m & kCooked) == 0; })) << "raw mode never set";
    kill(run.pid(), GetParam().sig);
    EXPECT_EQ(run.Finish(), 128 + GetParam().sig);
    EXPECT_EQ(run.Modes() & kCooked, kCooked);
    const std::string &out = run.output();
    const std::string tail = out.substr(out.find("Press any key to continue..."));
    EXPECT_EQ(tail, "Press any key to continue...\r\nmacstamp: interrupted during the dump\r\n");
}

INSTANTIATE_TEST_SUITE_P(Signals, PauseStopTest,
                         ::testing::Values(PauseCase{"Sigterm", SIGTERM}, PauseCase{"Sighup", SIGHUP},
                                           PauseCase{"Sigint", SIGINT}),
                         test::ByName());

// Ctrl-C typed at the MAC prompt: nothing reaches the part.
TEST(PromptStop, CtrlCWritesNothing)
{
    const std::string dir = test::temp_dir();
    const std::string log = dir + "/bus.log";
    PtyRun run({"--bus-log", log, "-a", "1", "-i", std::string(MACSTAMP_SOURCE_DIR) + "/examples/82540em-64.eep"});
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.WaitFor("Please scan MAC for LAN 2: ")) << run.output();
    run.Type("\x03");
    EXPECT_EQ(run.Finish([&] { run.Type("\x03"); }), 130);
    EXPECT_NE(run.output().find("macstamp: interrupted before any word was written\r\n"), std::string::npos)
        << run.output();
    EXPECT_EQ(run.Modes() & kCooked, kCooked);
    const std::string bus = test::read_file(log);
    EXPECT_EQ(bus.find("WRITE"), std::string::npos) << bus;
    EXPECT_EQ(bus.find("EWEN"), std::string::npos) << bus;
}

}  // namespace
