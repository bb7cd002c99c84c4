// The kernel driver bound to a PCI function.
#pragma once
#include <string>

namespace hwlinux {
// The name of the driver that sysfs shows bound to `function`, empty when none.
std::string bound_driver(const std::string &sysfs_root, const std::string &function);
}  // namespace hwlinux
