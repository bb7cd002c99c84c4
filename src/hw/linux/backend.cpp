// The port operations of the real tool, on the one machine of the process.
// Nothing is asked of the kernel before open(), so the help text works for
// any user and touches no port; what was granted is given back at exit.
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>

#include "hw/linux/linux_machine.h"
#include "hw/port.h"

namespace {
bool has_rawio()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, data) != 0) return false;
    return (data[CAP_SYS_RAWIO / 32].effective & (1u << (CAP_SYS_RAWIO % 32))) != 0;
}

hwlinux::LinuxMachine &machine()
{
    static hwlinux::LinuxMachine m([] {
        hwlinux::MachineSetup setup;
        setup.root = ::geteuid() == 0;
        setup.rawio = has_rawio();
        return setup;
    }());
    return m;
}
}  // namespace

namespace port {
uint8_t in8(uint16_t p) { return machine().in8(p); }
void out8(uint16_t p, uint8_t v) { machine().out8(p, v); }
uint32_t in32(uint16_t p) { return machine().in32(p); }
void out32(uint16_t p, uint32_t v) { machine().out32(p, v); }

Access open() { return machine().open(); }
Access claim(uint16_t first, uint16_t count) { return machine().claim(first, count); }

uint8_t bound_driver(char *driver, unsigned driver_cap, char *function, unsigned function_cap)
{
    const std::string name = machine().driver();
    if (name.empty()) return 0;
    std::snprintf(driver, driver_cap, "%s", name.c_str());
    std::snprintf(function, function_cap, "%s", machine().function().c_str());
    return 1;
}
}  // namespace port
