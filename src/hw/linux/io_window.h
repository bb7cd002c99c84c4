// Where a range of I/O ports lives in sysfs: the PCI function and the I/O
// BAR whose decoded range holds it.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace hwlinux {
struct IoWindow {
    std::string function;  // "0000:00:03.0"
    int bar;               // N of resourceN
    uint32_t start;        // first port of the BAR
};

// The I/O BAR listed in sysfs that holds ports first .. first + count - 1.
std::optional<IoWindow> find_io_window(const std::string &sysfs_root, uint16_t first, uint16_t count);
}  // namespace hwlinux
