// Kernel lockdown, as securityfs shows it: "none [integrity] confidentiality".
#pragma once
#include <optional>
#include <string>

namespace hwlinux {
// The bracketed level: "none", "integrity" or "confidentiality" (the last two
// block port access and writes through sysfs resource files). Nothing when
// the file cannot be read or names no level: securityfs not mounted, or a
// kernel without the lockdown module.
std::optional<std::string> lockdown_level(const std::string &path = "/sys/kernel/security/lockdown");
}  // namespace hwlinux
