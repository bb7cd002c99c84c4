// The machine as the Linux kernel lets this process reach it. Configuration
// space goes through sysfs where the kernel lists its PCI devices, else through
// the raw 0xCF8/0xCFC ports. The adapter's registers and port 0x80 go through
// ports granted one range at a time; where the kernel refuses ports, the
// registers go through the sysfs resource file of their I/O BAR and the port
// 0x80 writes are left out (the clock floor of Delay alone paces the lines).
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "hw/linux/port_grant.h"
#include "hw/linux/resource_file.h"
#include "hw/linux/sysfs_config.h"
#include "hw/port.h"

namespace hwlinux {
struct MachineSetup {
    std::string sysfs_root = "/sys";
    std::string lockdown_file = "/sys/kernel/security/lockdown";
    // 0: ask the kernel for ports. An errno: take the ports as refused with it,
    // so the sysfs ways can run where no port may be touched.
    int ports_refused = 0;
    // Whether the process may open sysfs resource files (owned by root, 0600).
    bool root = false;
    // Whether it holds CAP_SYS_RAWIO, all the kernel asks for ports.
    bool rawio = false;
};

class LinuxMachine {
public:
    explicit LinuxMachine(MachineSetup setup = {});

    port::Access open();
    port::Access claim(uint16_t first, uint16_t count);
    // The driver bound to the claimed registers' function; empty when none.
    std::string driver() const;
    const std::string &function() const { return function_; }

    uint8_t in8(uint16_t port);
    void out8(uint16_t port, uint8_t value);
    uint32_t in32(uint16_t port);
    void out32(uint16_t port, uint32_t value);

private:
    enum class Config : uint8_t { None, Sysfs, Ports };
    enum class Registers : uint8_t { None, Ports, Resource };

    int allow(uint16_t from, uint16_t count);
    bool in_window(uint16_t port, uint16_t width) const;
    // Why the registers cannot be reached once the ports were refused.
    port::Refusal register_refusal(port::Refusal otherwise) const;

    MachineSetup setup_;
    SysfsConfig sysfs_;
    PortGrant grant_;
    Config config_ = Config::None;
    Registers registers_ = Registers::None;
    bool port80_ = false;
    bool lockdown_likely_ = false;
    int ports_error_ = 0;   // why the kernel refused port 0x80, 0 if it did not
    uint32_t address_ = 0;  // the last dword written to 0xCF8
    uint16_t first_ = 0, count_ = 0;
    std::string function_;
    ResourceFile resource_;
};
}  // namespace hwlinux
