// A sysfs tree in a temporary directory, as far as the Linux backend reads
// it: bus/pci/devices/<function>/{config,resource,resourceN,driver}.
#pragma once
#include <cstdint>
#include <string>

namespace test {
class FakeSysfs {
public:
    FakeSysfs();
    const std::string &root() const { return root_; }

    // A function with the given IDs and an I/O BAR `bar` of `size` ports at
    // `io_start`, shown in its config space, its `resource` list and as a
    // zero-filled resourceN file. config_size 64 is what a user without
    // CAP_SYS_ADMIN reads.
    void add_function(const std::string &function, uint16_t vendor, uint16_t device, int bar, uint32_t io_start,
                      uint32_t size, unsigned config_size = 256);
    void bind_driver(const std::string &function, const std::string &driver);
    void set_lockdown(const std::string &text);
    std::string lockdown_file() const { return root_ + "/kernel/security/lockdown"; }
    std::string resource_path(const std::string &function, int bar) const;
    // Bytes of resourceN at an offset.
    std::string resource_bytes(const std::string &function, int bar, unsigned offset, unsigned count) const;

private:
    std::string root_;
};
}  // namespace test
