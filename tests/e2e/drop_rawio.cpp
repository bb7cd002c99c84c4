// drop_rawio PROGRAM [ARGS...]: runs PROGRAM as this root process would, but
// without CAP_SYS_RAWIO in any capability set, so the kernel refuses it I/O
// ports. It checks that the refusal holds before it execs.
#include <linux/capability.h>
#include <sys/io.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

int main(int argc, char *argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: drop_rawio PROGRAM [ARGS...]\n");
        return 2;
    }
    // Out of the bounding set, root's exec cannot give it back.
    if (prctl(PR_CAPBSET_DROP, CAP_SYS_RAWIO, 0, 0, 0) != 0) {
        std::fprintf(stderr, "drop_rawio: PR_CAPBSET_DROP: %s\n", std::strerror(errno));
        return 2;
    }
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (syscall(SYS_capget, &header, data) != 0) {
        std::fprintf(stderr, "drop_rawio: capget: %s\n", std::strerror(errno));
        return 2;
    }
    const unsigned bit = 1u << (CAP_SYS_RAWIO % 32);
    data[CAP_SYS_RAWIO / 32].effective &= ~bit;
    data[CAP_SYS_RAWIO / 32].permitted &= ~bit;
    data[CAP_SYS_RAWIO / 32].inheritable &= ~bit;
    if (syscall(SYS_capset, &header, data) != 0) {
        std::fprintf(stderr, "drop_rawio: capset: %s\n", std::strerror(errno));
        return 2;
    }
    if (ioperm(0x80, 1, 1) == 0 || errno != EPERM) {
        std::fprintf(stderr, "drop_rawio: port 0x80 is still granted\n");
        return 2;
    }
    execv(argv[1], argv + 1);
    std::fprintf(stderr, "drop_rawio: %s: %s\n", argv[1], std::strerror(errno));
    return 2;
}
