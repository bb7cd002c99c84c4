// Port decoding of the simulated bench PC and its clock: each access costs
// kAccessNs of simulated time, whatever it reaches.
#include "sim/machine.h"

#include "sim/machine_impl.h"

namespace sim {

namespace {
constexpr uint16_t kPostPort = 0x80;
constexpr uint16_t kConfigAddress = 0xCF8;
constexpr uint16_t kConfigData = 0xCFC;

bool is_config_port(uint16_t port) { return port >= kConfigAddress && port <= kConfigData + 3; }
}  // namespace

Machine::Machine() : impl_(std::make_unique<Impl>()) {}
Machine::~Machine() = default;

uint64_t Machine::now_ns() const { return impl_->now; }
uint64_t Machine::config_accesses() const { return impl_->config_accesses; }
uint64_t Machine::port_accesses() const { return impl_->accesses; }
size_t Machine::function_count() const { return impl_->functions.size(); }

Eeprom93 *Machine::eeprom(size_t i) { return i < impl_->functions.size() ? impl_->functions[i].eeprom.get() : nullptr; }

uint32_t Machine::eecd(size_t i) const
{
    if (i >= impl_->functions.size()) return 0;
    const Nic *nic = impl_->functions[i].nic.get();
    if (nic == nullptr || nic->style != Nic::Style::Eecd) return 0;
    return nic->eecd_value(impl_->now);
}

uint16_t Machine::io_base(size_t i) const
{
    if (i >= impl_->functions.size() || !impl_->functions[i].nic) return 0;
    return impl_->functions[i].nic->base;
}

uint16_t Machine::location(size_t i) const
{
    if (i >= impl_->functions.size()) return 0;
    const PciFunction &f = impl_->functions[i];
    return bdf_key(f.bus, f.device, f.function);
}

uint32_t Machine::id_dword(size_t i) const
{
    if (i >= impl_->functions.size()) return 0xFFFFFFFF;
    const PciFunction &f = impl_->functions[i];
    return static_cast<uint32_t>(f.device_id) << 16 | f.vendor_id;
}

Machine::PortStyle Machine::port_style(size_t i) const
{
    if (i >= impl_->functions.size() || !impl_->functions[i].nic) return PortStyle::None;
    return impl_->functions[i].nic->style == Nic::Style::Eecd ? PortStyle::Eecd : PortStyle::Byte;
}

void Machine::set_line_observer(LineObserver *observer)
{
    for (size_t i = 0; i < impl_->functions.size(); ++i) {
        if (Nic *nic = impl_->functions[i].nic.get()) {
            nic->observer = observer;
            nic->fn = i;
        }
    }
}

uint8_t Machine::in8(uint16_t port)
{
    Impl &m = *impl_;
    uint64_t t = m.tick();
    uint8_t v = 0xFF;  // nothing answers: the bus floats high
    if (is_config_port(port)) {
        ++m.config_accesses;
        // Byte reads of the data window return one lane of the addressed dword.
        if (port >= kConfigData) v = static_cast<uint8_t>(m.config_read() >> (8 * (port - kConfigData)));
    } else if (Nic *nic = m.nic_at(port)) {
        v = nic->in8(port, t);
    }
    if (record_accesses) accesses.push_back({PortAccess::Kind::In8, port, v, t});
    return v;
}

void Machine::out8(uint16_t port, uint8_t value)
{
    Impl &m = *impl_;
    uint64_t t = m.tick();
    if (record_accesses) accesses.push_back({PortAccess::Kind::Out8, port, value, t});
    // Port 0x80 (the POST code latch) only takes time.
    if (port == kPostPort) return;
    if (is_config_port(port)) {
        // Byte writes to the configuration ports (0xCF9 is the reset register
        // on many chipsets) are not modelled.
        ++m.config_accesses;
    } else if (Nic *nic = m.nic_at(port)) {
        nic->out8(port, value, t);
    }
}

uint32_t Machine::in32(uint16_t port)
{
    Impl &m = *impl_;
    uint64_t t = m.tick();
    uint32_t v = 0xFFFFFFFF;
    if (is_config_port(port)) {
        ++m.config_accesses;
        if (port == kConfigAddress)
            v = m.cf8;
        else if (port == kConfigData)
            v = m.config_read();
    } else if (Nic *nic = m.nic_at(port)) {
        v = nic->in32(port, t);
    }
    if (record_accesses) accesses.push_back({PortAccess::Kind::In32, port, v, t});
    return v;
}

void Machine::out32(uint16_t port, uint32_t value)
{
    Impl &m = *impl_;
    uint64_t t = m.tick();
    if (record_accesses) accesses.push_back({PortAccess::Kind::Out32, port, value, t});
    if (port == kPostPort) return;
    if (is_config_port(port)) {
        ++m.config_accesses;
        // Configuration space is read-only here: the bench only identifies
        // functions and reads their BARs, it never sizes or moves them.
        if (port == kConfigAddress) m.cf8 = value;
    } else if (Nic *nic = m.nic_at(port)) {
        nic->out32(port, value, t);
    }
}

}  // namespace sim
