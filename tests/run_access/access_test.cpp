// What the run asks of the backend before the scan and for the chosen
// adapter, the words it gives each refusal, and the driver line.
#include <gtest/gtest.h>

#include <cerrno>

#include "adapter/adapter.h"
#include "hw/hw.h"
#include "run/access.h"
#include "run/run.h"
#include "run_access/answering_port.h"
#include "support/in_process.h"

namespace {

using answering::access;
using answering::answers;
using port::Refusal;

// The program's state and the fake port's answers are globals shared by the tests in this process,
// so both are put back to their defaults before each test.
class RunAccess : public testing::Test {
protected:
    void SetUp() override
    {
        ResetProgramState();
        answers() = answering::Answers{};
    }
};

// Each refusal is given first to OpenMachine and then to ClaimAdapter. Both must return 0 and
// print the same words, while a grant returns 1 and prints nothing.
TEST_F(RunAccess, RefusalsAreOneStderrLineEach)
{
    struct Case {
        const char *what;
        // The three parts of an answer are the kind of refusal, the errno behind it and a detail.
        // The detail fills the brackets in the message, such as the lockdown level or the
        // adapter's location, and errno supplies words like "Permission denied".
        port::Access answer;
        const char *want;
    } cases[] = {
        {"granted", access(Refusal::None, 0, ""), ""},
        {"not permitted", access(Refusal::NotPermitted, EPERM, ""),
         "macstamp: no access to I/O ports: Operation not permitted; run as root\n"},
        {"lockdown", access(Refusal::Lockdown, EPERM, "confidentiality"),
         "macstamp: kernel lockdown (confidentiality) blocks I/O port access; boot without lockdown (Secure Boot "
         "off, or lockdown=none) to program EEPROMs\n"},
        {"lockdown likely", access(Refusal::LockdownLikely, EPERM, ""),
         "macstamp: I/O ports refused to root with CAP_SYS_RAWIO, and the kernel lockdown level cannot be read "
         "(securityfs not mounted on /sys/kernel/security?): kernel lockdown is the likely cause; boot without "
         "lockdown (Secure Boot off, or lockdown=none) to program EEPROMs\n"},
        {"no port support", access(Refusal::NoPortSupport, ENOSYS, "no sysfs PCI devices"),
         "macstamp: no I/O port support in the kernel and no usable sysfs resource (no sysfs PCI devices: "
         "Function not implemented)\n"},
        {"no register access", access(Refusal::NoRegisterAccess, EACCES, "0000:00:03.0"),
         "macstamp: no access to the adapter's registers: I/O ports refused and no usable sysfs resource "
         "(0000:00:03.0: Permission denied)\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const bool granted = c.answer.refusal == Refusal::None;

        answers().open = c.answer;
        testing::internal::CaptureStderr();
        EXPECT_EQ(OpenMachine(), granted ? 1 : 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.want);

        // Opening is granted again before the claim is tried, so the text captured next can only
        // come from the claim.
        answers().open = access(Refusal::None, 0, "");
        answers().claim = c.answer;
        testing::internal::CaptureStderr();
        EXPECT_EQ(ClaimAdapter(), granted ? 1 : 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.want);
    }
}

// The claim must cover just the registers used to reach the EEPROM, and their number depends on
// the adapter type.
TEST_F(RunAccess, ClaimsTheCurrentAdaptersRegisters)
{
    // Types 0 and 2 claim the single byte at the port. Types 3 and 5 claim two 32-bit registers, 8
    // bytes in all, so a port of 0xC000 covers 0xC000 to 0xC007.
    struct Case {
        uint16_t type;
        uint16_t port;
        uint16_t want_count;  // the byte register, or IOADDR and IODATA
    } cases[] = {{0, 0xE00E, 1}, {2, 0xD014, 1}, {3, 0xC000, 8}, {5, 0xC040, 8}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        // ClaimAdapter takes no arguments; these globals tell it which adapter is current.
        NIC_Type = c.type;
        EEPORT = c.port;
        ASSERT_EQ(ClaimAdapter(), 1);
        EXPECT_EQ(answers().claimed_first, c.port);
        EXPECT_EQ(answers().claimed_count, c.want_count);
    }
}

TEST_F(RunAccess, DriverLineOnlyWhenADriverIsBound)
{
    // With the default answers no driver is bound, and the line must be left out altogether.
    testing::internal::CaptureStderr();
    ShowBoundDriver();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    answers().driver = "e1000";
    answers().function = "0000:02:01.0";
    testing::internal::CaptureStderr();
    ShowBoundDriver();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "macstamp: driver e1000 is bound to 0000:02:01.0; the new address is used after the driver is "
              "reloaded (modprobe -r e1000; modprobe e1000) or the machine restarts\n");
}

// Whole runs: a refusal ends the run with status 255 and nothing on stdout,
// before the scan (open) or before the first write to the adapter (claim).
TEST_F(RunAccess, RefusedRunsEndBeforeAnythingIsWritten)
{
    const std::vector<std::string> args = {"-a", "0", "-i", "board.eep", "-d"};

    // Refused at opening, the run must end before the scan, which the access count of 0 confirms.
    answers().open = access(Refusal::Lockdown, EPERM, "integrity");
    test::InProcessRun run = test::RunInProcess(args);
    EXPECT_EQ(run.status, kExitNoAdapter);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "macstamp: kernel lockdown (integrity) blocks I/O port access; boot without lockdown (Secure "
                       "Boot off, or lockdown=none) to program EEPROMs\n");
    EXPECT_EQ(answers().accesses, 0u) << "no port before the refusal";

    // The first run changed the program's globals, and its refusal to open is still set. Without
    // both resets the second run would not reach the claim.
    ResetProgramState();
    answers() = answering::Answers{};
    answers().claim = access(Refusal::NoRegisterAccess, EACCES, "0000:00:03.0");
    // A driver is bound on purpose: its line would show up in stderr if the run went on to report
    // it after the refused claim.
    answers().driver = "e100";
    answers().function = "0000:00:03.0";
    run = test::RunInProcess(args);
    EXPECT_EQ(run.status, kExitNoAdapter);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "macstamp: no access to the adapter's registers: I/O ports refused and no usable sysfs resource "
                       "(0000:00:03.0: Permission denied)\n")
        << "and no driver line: nothing was programmed";
    // The scan has found adapter 0 and its port was the one asked for. Reads have taken place by
    // then, but the write count must still be 0.
    EXPECT_EQ(answers().claimed_first, 0xE00E);
    EXPECT_GT(answers().accesses, 0u) << "the scan ran";
    EXPECT_EQ(answers().register_writes, 0u);
}

}  // namespace
