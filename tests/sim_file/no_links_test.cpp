// Creating the machine file where the file system has no hard links and no
// nameless files, as on FAT: the kernel is made to refuse link() with EPERM
// and O_TMPFILE with EOPNOTSUPP, as vfat does, in a child process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <string>

#include "sim/file_write.h"
#include "support/cli.h"

namespace {

namespace fs = std::filesystem;

// Returns false where the filter cannot be installed (another architecture,
// or a sandbox that forbids it).
bool refuse_links_as_fat_does()
{
#if defined(__x86_64__)
    constexpr uint32_t kArgLow = offsetof(seccomp_data, args);
    sock_filter code[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_link, 7, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_linkat, 6, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kArgLow + 2 * sizeof(uint64_t)),  // openat's flags
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, O_TMPFILE & ~O_DIRECTORY, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EOPNOTSUPP),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
    };
    sock_fprog prog{static_cast<unsigned short>(sizeof code / sizeof code[0]), code};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog) == 0;
#else
    return false;
#endif
}

constexpr int kNoFilter = 100;

// publish_file in a child that cannot link: the Publish it returned, or kNoFilter.
int publish_without_links(const std::string &path, const std::string &text, bool replace)
{
    pid_t pid = fork();
    if (pid == 0) {
        if (!refuse_links_as_fat_does()) _exit(kNoFilter);
        std::string error;
        _exit(static_cast<int>(sim::publish_file(path, text, replace, nullptr, error)));
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(NoHardLinks, CreatedWholeAndNeverOverAFileAlreadyThere)
{
    struct Case {
        const char *what;
        const char *before;  // nullptr: no file yet
        bool replace;
        sim::Publish want;
        const char *after;
    } cases[] = {
        {"free name: created", nullptr, false, sim::Publish::Done, "new"},
        {"another run's file: kept as it is", "other run's", false, sim::Publish::Exists, "other run's"},
        {"saved over the old one", "old", true, sim::Publish::Done, "new"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = test::temp_dir();
        const std::string path = dir + "/bench.json";
        if (c.before != nullptr) test::write_file(path, c.before);

        const int got = publish_without_links(path, "new", c.replace);
        if (got == kNoFilter) GTEST_SKIP() << "no seccomp filter here";
        EXPECT_EQ(got, static_cast<int>(c.want));
        EXPECT_EQ(test::read_file(path), c.after);
        size_t files = 0;
        for (const auto &e : fs::directory_iterator(dir)) files += e.path().filename() == "bench.json" ? 1 : 100;
        EXPECT_EQ(files, 1u) << "a temporary file was left beside it";
    }
}

}  // namespace
