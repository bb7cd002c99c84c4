// A controller's I/O registers through its BAR's sysfs resource file: the
// kernel does the port access, so the process needs no port permission.
#pragma once
#include <cstdint>
#include <string>

#include "hw/linux/io_window.h"
#include "hw/linux/unique_fd.h"

namespace hwlinux {
class ResourceFile {
public:
    ResourceFile() = default;
    // Opens resourceN of the window for reading and writing.
    ResourceFile(const std::string &sysfs_root, const IoWindow &window);
    // 0 when the file is open, else the errno of the open.
    int error() const { return error_; }

    // Reads the register at `port` and writes the same value back: 0 when the
    // kernel took the write, else its errno (writes are what lockdown refuses).
    int rewrite(uint16_t port, uint16_t width);

    // Ports as the core numbers them; the file offset is the port's place in the BAR.
    uint8_t read8(uint16_t port);
    void write8(uint16_t port, uint8_t value);
    uint32_t read32(uint16_t port);
    void write32(uint16_t port, uint32_t value);

private:
    UniqueFd fd_;
    uint32_t start_ = 0;
    int error_ = 0;
};
}  // namespace hwlinux
