// PCI configuration reads through sysfs: the kernel serialises them with its
// own configuration accesses, which raw 0xCF8/0xCFC pairs cannot be.
#pragma once
#include <cstdint>
#include <string>

#include "hw/linux/unique_fd.h"

namespace hwlinux {
class SysfsConfig {
public:
    explicit SysfsConfig(std::string sysfs_root = "/sys");
    // True where the kernel lists its PCI devices in sysfs.
    bool present() const;
    // The dword a mechanism #1 read at `address` (as written to 0xCF8) would
    // give: 0xFFFFFFFF for a function that does not exist, as on the bus.
    uint32_t read(uint32_t address);

private:
    std::string devices_;
    // The scan reads a function's ID and then its BAR: one open file is enough.
    std::string open_function_;
    UniqueFd fd_;
};
}  // namespace hwlinux
