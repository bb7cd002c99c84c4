#include "hw/linux/resource_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace hwlinux {
ResourceFile::ResourceFile(const std::string &sysfs_root, const IoWindow &window) : start_(window.start)
{
    const std::string path =
        sysfs_root + "/bus/pci/devices/" + window.function + "/resource" + std::to_string(window.bar);
    fd_ = UniqueFd(::open(path.c_str(), O_RDWR | O_CLOEXEC));
    error_ = fd_ ? 0 : errno;
}

// The kernel turns a 1-byte and a 4-byte pread/pwrite into one inb/outb and
// one inl/outl at the BAR's start plus the offset: the same widths the core asks for.
uint8_t ResourceFile::read8(uint16_t port)
{
    uint8_t v = 0xFF;
    if (::pread(fd_.get(), &v, 1, port - start_) != 1) return 0xFF;
    return v;
}

void ResourceFile::write8(uint16_t port, uint8_t value) { (void)!::pwrite(fd_.get(), &value, 1, port - start_); }

uint32_t ResourceFile::read32(uint16_t port)
{
    uint32_t v = 0xFFFFFFFFu;
    if (::pread(fd_.get(), &v, 4, port - start_) != 4) return 0xFFFFFFFFu;
    return v;
}

void ResourceFile::write32(uint16_t port, uint32_t value) { (void)!::pwrite(fd_.get(), &value, 4, port - start_); }

int ResourceFile::rewrite(uint16_t port, uint16_t width)
{
    unsigned char v[4];
    if (width > sizeof v) return EINVAL;
    errno = 0;
    if (::pread(fd_.get(), v, width, port - start_) != width) return errno ? errno : EIO;
    if (::pwrite(fd_.get(), v, width, port - start_) != width) return errno ? errno : EIO;
    return 0;
}
}  // namespace hwlinux
