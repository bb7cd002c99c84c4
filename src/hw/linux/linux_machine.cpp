#include "hw/linux/linux_machine.h"

#include <cerrno>
#include <cstdio>

#include "hw/config_address.h"
#include "hw/linux/bound_driver.h"
#include "hw/linux/io_window.h"
#include "hw/linux/lockdown.h"
#include "hw/linux/raw_io.h"

namespace hwlinux {
namespace {
constexpr uint16_t kPostPort = 0x80;

port::Access granted() { return port::Access{port::Refusal::None, 0, {}}; }

port::Access refused(port::Refusal why, int error, const std::string &detail = {})
{
    port::Access a{why, error, {}};
    std::snprintf(a.detail, sizeof a.detail, "%s", detail.c_str());
    return a;
}
}  // namespace

LinuxMachine::LinuxMachine(MachineSetup setup) : setup_(std::move(setup)), sysfs_(setup_.sysfs_root) {}

int LinuxMachine::allow(uint16_t from, uint16_t count)
{
    return setup_.ports_refused != 0 ? setup_.ports_refused : grant_.allow(from, count);
}

port::Access LinuxMachine::open()
{
    // Lockdown refuses ports and writes to resource files alike, and without
    // the securityfs line the kernel's EPERM would read as "not root".
    const std::optional<std::string> level = lockdown_level(setup_.lockdown_file);
    if (level && *level != "none") return refused(port::Refusal::Lockdown, EPERM, *level);

    const bool sysfs = sysfs_.present();
    ports_error_ = allow(kPostPort, 1);
    port80_ = ports_error_ == 0;
    // CAP_SYS_RAWIO is all the kernel asks for ports; refused all the same,
    // with no lockdown level to read, lockdown is what is most likely left.
    lockdown_likely_ = ports_error_ == EPERM && setup_.root && setup_.rawio && !level;
    if (!port80_) {
        if (ports_error_ == ENOSYS && !sysfs)
            return refused(port::Refusal::NoPortSupport, ENOSYS, "no sysfs PCI devices");
        // Resource files are root's alone: a user without the ports goes no
        // further, whatever the kernel said about the ports.
        if (!setup_.root) return refused(port::Refusal::NotPermitted, EPERM);
        if (!sysfs) return refused(register_refusal(port::Refusal::NotPermitted), ports_error_);
    }
    if (sysfs) {
        config_ = Config::Sysfs;
        return granted();
    }
    if (const int err = allow(kConfigAddressPort, 8); err != 0) return refused(port::Refusal::NotPermitted, err);
    config_ = Config::Ports;
    return granted();
}

port::Access LinuxMachine::claim(uint16_t first, uint16_t count)
{
    const auto window = config_ == Config::Sysfs ? find_io_window(setup_.sysfs_root, first, count) : std::nullopt;
    if (window) function_ = window->function;
    first_ = first;
    count_ = count;
    if (port80_) {
        if (const int err = allow(first, count); err != 0) return refused(port::Refusal::NotPermitted, err);
        registers_ = Registers::Ports;
        return granted();
    }
    char where[48];
    std::snprintf(where, sizeof where, "port 0x%04X", first);
    if (!window) {
        return refused(register_refusal(port::Refusal::NoRegisterAccess), ENOENT, where);
    }
    resource_ = ResourceFile(setup_.sysfs_root, *window);
    // The first register rewritten with its own value: the byte-wide EEPROM
    // control register keeps its lines, IOADDR its selection. A file that
    // opens but takes no writes would otherwise let a write run pass for done.
    int err = resource_.error();
    if (err == 0) err = resource_.rewrite(first, count >= 4 ? 4 : 1);
    if (err != 0) {
        return refused(register_refusal(port::Refusal::NoRegisterAccess), err, window->function);
    }
    registers_ = Registers::Resource;
    return granted();
}

port::Refusal LinuxMachine::register_refusal(port::Refusal otherwise) const
{
    if (ports_error_ == ENOSYS) return port::Refusal::NoPortSupport;
    return lockdown_likely_ ? port::Refusal::LockdownLikely : otherwise;
}

std::string LinuxMachine::driver() const
{
    return function_.empty() ? std::string() : bound_driver(setup_.sysfs_root, function_);
}

bool LinuxMachine::in_window(uint16_t port, uint16_t width) const
{
    return registers_ != Registers::None && port >= first_ &&
           static_cast<uint32_t>(port) + width <= static_cast<uint32_t>(first_) + count_;
}

// Ports the run was not granted read as a bus with nothing on it and take no
// writes: touching them would fault the process.
uint8_t LinuxMachine::in8(uint16_t port)
{
    if (!in_window(port, 1)) return 0xFF;
    return registers_ == Registers::Ports ? raw_in8(port) : resource_.read8(port);
}

void LinuxMachine::out8(uint16_t port, uint8_t value)
{
    if (port == kPostPort) {
        if (port80_) raw_out8(port, value);
        return;
    }
    if (!in_window(port, 1)) return;
    if (registers_ == Registers::Ports)
        raw_out8(port, value);
    else
        resource_.write8(port, value);
}

uint32_t LinuxMachine::in32(uint16_t port)
{
    if (port == kConfigDataPort) {
        if (config_ == Config::Sysfs) return sysfs_.read(address_);
        if (config_ == Config::Ports) return raw_in32(port);
        return 0xFFFFFFFFu;
    }
    if (!in_window(port, 4)) return 0xFFFFFFFFu;
    return registers_ == Registers::Ports ? raw_in32(port) : resource_.read32(port);
}

void LinuxMachine::out32(uint16_t port, uint32_t value)
{
    if (port == kConfigAddressPort) {
        address_ = value;
        if (config_ == Config::Ports) raw_out32(port, value);
        return;
    }
    if (!in_window(port, 4)) return;
    if (registers_ == Registers::Ports)
        raw_out32(port, value);
    else
        resource_.write32(port, value);
}
}  // namespace hwlinux
