/*
 * Runs the program's main function in a forked child on a simulated bench, so that signals hit the
 * child and not the test process. The parent writes the MAC file, forks and polls; the child
 * redirects its standard streams to files, runs and leaves its findings in report.json, which the
 * parent turns into a ChildRun. A hook is called for each command the watched EEPROM decodes and
 * can interrupt the run at that point. If the child is stopped, the parent continues it, and a
 * SIGCONT handler records the machine's state at the stop.
 */
#include "interrupt/child_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "run/run.h"
#include "sim/line_observer.h"
#include "sim/machine.h"
#include "support/argv.h"
#include "support/cli.h"
#include "support/expected.h"

namespace interrupt_test {
namespace {

// The EECD bit reported as request_bit, both at a stop and after the run.
constexpr uint32_t kReq = 0x40;

// The default bench lists its adapters first, in scan order.
size_t FunctionOf(int adapter) { return static_cast<size_t>(adapter); }

// Turns line changes into calls of the hook. Whenever the lines of the watched function are
// driven, it passes on the commands logged since the last time, so each entry reaches the hook
// once and in order.
class Watch : public sim::LineObserver {
public:
    Watch(sim::Machine &m, size_t fn, const OnCommand &hook) : m_(m), fn_(fn), hook_(hook) {}
    void lines_driven(size_t fn, uint32_t, bool, bool, uint64_t) override
    {
        if (fn != fn_) return;
        sim::Eeprom93 &part = *m_.eeprom(fn_);
        const auto &log = part.commands();
        // Status checks are merged into their last entry; each new entry is
        // a command the part has just decoded.
        while (seen_ < log.size()) hook_(log[seen_++], part);
    }

private:
    sim::Machine &m_;
    size_t fn_;
    // Held by reference, as the machine is, so both must outlive the observer.
    const OnCommand &hook_;
    size_t seen_ = 0;
};

// What the child saw when a job stop let it continue.
sim::Machine *g_machine = nullptr;
size_t g_fn = 0;
// Written by the signal handler and read by the normal flow, hence volatile. They keep the state
// of the latest stop, since every SIGCONT overwrites them.
volatile sig_atomic_t g_stopped = 0, g_we = 0, g_req = 0;
volatile size_t g_writes = 0;
// -1 stands for no read command before the stop.
volatile int g_last_read = -1;

// SIGCONT is handled right after the stop ends, before the run goes on: the
// machine is exactly as it was while the child was stopped.
void OnContinue(int)
{
    g_stopped = 1;
    g_we = g_machine->eeprom(g_fn)->write_enabled();
    g_req = (g_machine->eecd(g_fn) & kReq) != 0;
    size_t writes = 0;
    int last_read = -1;
    // The log is walked from the start at each stop, so the last read in it wins and the writes
    // are the total so far.
    for (const auto &c : g_machine->eeprom(g_fn)->commands()) {
        if (c.kind == sim::EepromCommand::Kind::Write) ++writes;
        if (c.kind == sim::EepromCommand::Kind::Read) last_read = static_cast<int>(c.address);
    }
    g_writes = writes;
    g_last_read = last_read;
}

[[noreturn]] void Child(int adapter, const std::vector<std::string> &options, const OnCommand &hook,
                        const BeforeRun &before, const std::string &dir)
{
    // A process group of its own, whose parent is outside it: job-control
    // stops are then not discarded as for an orphaned group.
    setpgid(0, 0);
    int in = open((dir + "/mac").c_str(), O_RDONLY);
    int out = open((dir + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open((dir + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);

    // The fork copied the globals of the test process, including what earlier tests left in them.
    ResetProgramState();
    std::string error;
    auto machine = sim::Machine::from_json(sim::Machine::default_bench(), error);
    // _exit skips the exit handlers and stdio buffers inherited from the test process. The parent
    // takes the nonzero status as an abnormal end.
    if (!machine) _exit(3);
    const size_t fn = FunctionOf(adapter);
    g_machine = machine.get();
    g_fn = fn;
    // Installed only after g_machine and g_fn are set, because the handler uses both without a
    // check.
    signal(SIGCONT, OnContinue);
    nlohmann::json report;
    report["before"] = machine->eeprom(fn)->words();
    Watch watch(*machine, fn, hook);
    machine->set_line_observer(&watch);
    sim::attach(machine.get());
    std::vector<std::string> args = {"-a", std::to_string(adapter)};
    args.insert(args.end(), options.begin(), options.end());
    test::Argv argv("macstamp", args);
    // Optional, and called last, when the machine is attached and the streams are redirected.
    if (before) before();
    // The program's result travels in the report. The child's own exit status only tells whether
    // the report was written.
    report["status"] = macstamp_main(argv.argc(), argv.argv());
    // _exit does not flush stdio, so without this the buffered output would be missing from the
    // files.
    std::fflush(stdout);
    std::fflush(stderr);
    sim::attach(nullptr);
    machine->set_line_observer(nullptr);
    report["after"] = machine->eeprom(fn)->words();
    report["write_enabled"] = machine->eeprom(fn)->write_enabled();
    report["request_bit"] = (machine->eecd(fn) & kReq) != 0;
    report["stopped"] = g_stopped != 0;
    report["write_enabled_at_stop"] = g_we != 0;
    report["request_bit_at_stop"] = g_req != 0;
    report["writes_at_stop"] = static_cast<size_t>(g_writes);
    report["last_read_at_stop"] = static_cast<int>(g_last_read);
    test::write_file(dir + "/report.json", report.dump());
    _exit(0);
}

}  // namespace

std::string TemplateOf(int adapter)
{
    static const char *const names[] = {"82559-64.eep", "82540em-64.eep", "82546eb-256.eep"};
    // Indexed by adapter number without a check, so only 0 to 2 are allowed.
    return std::string(MACSTAMP_SOURCE_DIR) + "/examples/" + names[adapter];
}

ChildRun RunChild(int adapter, const std::string &eep, const OnCommand &hook)
{
    return RunChildWith(adapter, {"-i", eep}, hook);
}

ChildRun RunChildWith(int adapter, const std::vector<std::string> &options, const OnCommand &hook,
                      const BeforeRun &before)
{
    const std::string dir = test::temp_dir();
    test::write_file(dir + "/mac", test::kMac + "\n");
    // Text still buffered at the fork would exist in both processes, and the child's flush would
    // put its copy into the captured output.
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t pid = fork();
    // Child never returns; everything below runs in the parent only.
    if (pid == 0) Child(adapter, options, hook, before, dir);

    ChildRun r;
    // Bounded: a run that hangs is killed and fails the test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int wstatus = 0;
    for (;;) {
        // WNOHANG lets the loop watch the deadline, and WUNTRACED reports a stopped child, which
        // would otherwise look as if it were still running.
        pid_t got = waitpid(pid, &wstatus, WNOHANG | WUNTRACED);
        if (got == pid && WIFSTOPPED(wstatus)) {
            kill(pid, SIGCONT);
            continue;
        }
        if (got == pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // Collects the killed child so that it does not stay behind as a zombie. This wait may
            // block, since SIGKILL cannot be ignored.
            waitpid(pid, &wstatus, 0);
            ADD_FAILURE() << "the run did not end within 60 s";
            return r;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    r.out = test::read_file(dir + "/out");
    r.err = test::read_file(dir + "/err");
    // Covers death by a signal as well as a nonzero status. The report may not exist then, so the
    // function returns before parsing it, with the output captured so far.
    if (!WIFEXITED(wstatus) || WEXITSTATUS(wstatus) != 0) {
        ADD_FAILURE() << "the child ended abnormally: " << wstatus << "\n" << r.err;
        return r;
    }
    auto report = nlohmann::json::parse(test::read_file(dir + "/report.json"));
    r.status = report["status"];
    r.before = report["before"].get<Words>();
    r.after = report["after"].get<Words>();
    r.write_enabled = report["write_enabled"];
    r.request_bit = report["request_bit"];
    r.stopped = report["stopped"];
    r.write_enabled_at_stop = report["write_enabled_at_stop"];
    r.request_bit_at_stop = report["request_bit_at_stop"];
    r.writes_at_stop = report["writes_at_stop"];
    r.last_read_at_stop = report["last_read_at_stop"];
    return r;
}

}  // namespace interrupt_test
