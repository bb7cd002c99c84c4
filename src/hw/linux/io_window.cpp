#include "hw/linux/io_window.h"

#include <filesystem>
#include <fstream>

namespace hwlinux {
namespace {
// IORESOURCE_IO in the flags column of a function's `resource` file.
constexpr unsigned long long kIoResource = 0x100;
// Lines 0 to 5 of `resource` are the BARs; the ROM and bridge windows follow.
constexpr int kBars = 6;
}  // namespace

std::optional<IoWindow> find_io_window(const std::string &sysfs_root, uint16_t first, uint16_t count)
{
    namespace fs = std::filesystem;
    const unsigned long long last = static_cast<unsigned long long>(first) + count - 1;
    std::error_code ec;
    for (const auto &entry : fs::directory_iterator(sysfs_root + "/bus/pci/devices", ec)) {
        std::ifstream resource(entry.path() / "resource");
        unsigned long long start, end, flags;
        for (int bar = 0; bar < kBars && resource >> std::hex >> start >> end >> flags; ++bar) {
            if ((flags & kIoResource) && end >= start && start <= first && last <= end)
                return IoWindow{entry.path().filename().string(), bar, static_cast<uint32_t>(start)};
        }
    }
    return std::nullopt;
}
}  // namespace hwlinux
