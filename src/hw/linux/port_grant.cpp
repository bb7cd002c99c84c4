#include "hw/linux/port_grant.h"

#include <sys/io.h>

#include <cerrno>

namespace hwlinux {
// ioperm() covers every port number since Linux 2.6.8, so the controllers'
// I/O BARs above 0x3FF need no iopl(). Kernels that still refuse a range
// with EINVAL get iopl(3), which opens all ports, and only there.
int PortGrant::allow(uint16_t from, uint16_t count)
{
    if (all_) return 0;
    if (::ioperm(from, count, 1) == 0) {
        ranges_.emplace_back(from, count);
        return 0;
    }
    const int err = errno;
    if (err != EINVAL) return err;
    if (::iopl(3) != 0) return errno;
    all_ = true;
    return 0;
}

PortGrant::~PortGrant()
{
    for (const auto &[from, count] : ranges_) ::ioperm(from, count, 0);
    if (all_) ::iopl(0);
}
}  // namespace hwlinux
