#include "hw/linux/bound_driver.h"

#include <filesystem>

namespace hwlinux {
std::string bound_driver(const std::string &sysfs_root, const std::string &function)
{
    std::error_code ec;
    const auto target = std::filesystem::read_symlink(sysfs_root + "/bus/pci/devices/" + function + "/driver", ec);
    return ec ? std::string() : target.filename().string();
}
}  // namespace hwlinux
