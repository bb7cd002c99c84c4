// Kernel lockdown, as securityfs shows it: "none [integrity] confidentiality".
#pragma once
#include <string>

namespace hwlinux {
// The active level when it is integrity or confidentiality (both block port
// access and writes through sysfs resource files); empty for none, or when the
// file cannot be read.
std::string active_lockdown(const std::string &path = "/sys/kernel/security/lockdown");
}  // namespace hwlinux
