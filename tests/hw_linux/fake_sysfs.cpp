/*
 * Builds the small sysfs tree that the Linux backend tests read in place of the kernel's. The
 * constructor makes the empty directories; each function added then gets config, resource and
 * resourceN files that agree on the same BAR. A driver can be bound only after its function was
 * added, since the link goes into that function's directory. Tests read resourceN back to see
 * which register bytes reached it.
 */
#include "hw_linux/fake_sysfs.h"

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "support/cli.h"

namespace fs = std::filesystem;

namespace test {
namespace {
// Stores the value little-endian, as PCI config space holds it. The string must already reach
// offset + 4.
void put32(std::string &bytes, unsigned offset, uint32_t value)
{
    for (unsigned i = 0; i < 4; ++i) bytes[offset + i] = static_cast<char>(value >> (8 * i));
}
}  // namespace

FakeSysfs::FakeSysfs() : root_(temp_dir() + "/sys")
{
    fs::create_directories(root_ + "/bus/pci/devices");
    fs::create_directories(root_ + "/bus/pci/drivers");
    fs::create_directories(root_ + "/kernel/security");
}

void FakeSysfs::add_function(const std::string &function, uint16_t vendor, uint16_t device, int bar, uint32_t io_start,
                             uint32_t size, unsigned config_size)
{
    const std::string dir = root_ + "/bus/pci/devices/" + function;
    fs::create_directories(dir);
    std::string config(config_size, '\0');
    put32(config, 0, static_cast<uint32_t>(device) << 16 | vendor);
    // BAR registers start at 0x10 and take four bytes each, so BAR 2 is at 0x18. Bit 0 marks it as
    // I/O space: 0xD000 is stored as 0xD001.
    put32(config, 0x10 + 4 * bar, io_start | 1u);
    write_file(dir + "/config", config);

    std::string resource;
    char line[80];
    for (int i = 0; i < 13; ++i) {
        const bool io = i == bar;
        // The end is the last port, not the one after it: 64 ports at 0xC000 give 0xC03F. Every
        // line but the one for this BAR is zeros.
        std::snprintf(line, sizeof line, "0x%016" PRIx64 " 0x%016" PRIx64 " 0x%016" PRIx64 "\n",
                      static_cast<uint64_t>(io ? io_start : 0), static_cast<uint64_t>(io ? io_start + size - 1 : 0),
                      static_cast<uint64_t>(io ? 0x40101 : 0));
        resource += line;
    }
    write_file(dir + "/resource", resource);
    // The file is as long as the BAR, so an access past the last port falls beyond the end of the
    // file.
    write_file(resource_path(function, bar), std::string(size, '\0'));
}

void FakeSysfs::bind_driver(const std::string &function, const std::string &driver)
{
    fs::create_directories(root_ + "/bus/pci/drivers/" + driver);
    // The relative target climbs from the function's directory over devices, pci and bus to the
    // root, so the link stays inside the fake tree.
    fs::create_symlink("../../../../bus/pci/drivers/" + driver, root_ + "/bus/pci/devices/" + function + "/driver");
}

void FakeSysfs::set_lockdown(const std::string &text) { write_file(lockdown_file(), text); }

std::string FakeSysfs::resource_path(const std::string &function, int bar) const
{
    return root_ + "/bus/pci/devices/" + function + "/resource" + std::to_string(bar);
}

std::string FakeSysfs::resource_bytes(const std::string &function, int bar, unsigned offset, unsigned count) const
{
    return read_file(resource_path(function, bar)).substr(offset, count);
}
}  // namespace test
