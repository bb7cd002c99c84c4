#include "hw/linux/sysfs_config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "hw/linux/pci_address.h"

namespace hwlinux {
SysfsConfig::SysfsConfig(std::string sysfs_root) : devices_(std::move(sysfs_root) + "/bus/pci/devices") {}

bool SysfsConfig::present() const
{
    struct stat st;
    return ::stat(devices_.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

uint32_t SysfsConfig::read(uint32_t address)
{
    if (!ConfigEnabled(address)) return kConfigAbsent;
    const std::string function = function_name(address);
    if (function != open_function_) {
        fd_.reset();
        open_function_ = function;
        const std::string path = devices_ + "/" + function + "/config";
        fd_ = UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    }
    if (!fd_) return kConfigAbsent;
    // A process without CAP_SYS_ADMIN reads only the first 64 bytes; the
    // registers the scan needs lie there.
    unsigned char b[4];
    if (::pread(fd_.get(), b, sizeof b, ConfigPlaceOf(address).reg) != static_cast<ssize_t>(sizeof b))
        return kConfigAbsent;
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
           static_cast<uint32_t>(b[3]) << 24;
}
}  // namespace hwlinux
