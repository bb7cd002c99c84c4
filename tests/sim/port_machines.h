// Small machines for the simulator's tests, written as machine files, and
// a Microwire driver that reaches the EEPROM only through port accesses.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "hw/hw.h"
#include "sim/machine.h"
#include "support/machine_doc.h"

namespace simtest {

constexpr uint32_t SK = 0x01, CS = 0x02, DI = 0x04, DO = 0x08;
constexpr uint32_t REQ = 0x40, GNT = 0x80, PRES = 0x100, SIZE = 0x200;

// The machine a machine file describes, attached to the port operations.
inline std::unique_ptr<sim::Machine> attach_machine(const nlohmann::json &doc)
{
    std::string error;
    auto m = sim::Machine::from_json(doc, error);
    EXPECT_NE(m, nullptr) << error;
    sim::attach(m.get());
    return m;
}
inline std::unique_ptr<sim::Machine> attach_machine(const std::string &text)
{
    return attach_machine(nlohmann::json::parse(text));
}
inline std::unique_ptr<sim::Machine> attach_machine(const char *text) { return attach_machine(std::string(text)); }

// The dword a port reads.
inline uint32_t in_dword(uint16_t port)
{
    uint32_t v;
    InDWord(port, &v);
    return v;
}

// A configuration read as the mechanism defines it: address to 0xCF8, data from 0xCFC.
inline uint32_t config_read(unsigned bus, unsigned device, unsigned function, unsigned reg)
{
    OutDWord(0xCF8, 0x80000000u | bus << 16 | device << 11 | function << 8 | reg);
    return in_dword(0xCFC);
}

// Software bit-banging the four EEPROM lines: DI set with SK low, SK raised
// (the part takes DI), DO sampled while SK is high, SK lowered.
class Wire {
public:
    virtual ~Wire() = default;
    virtual void set(uint32_t lines) = 0;
    virtual bool dout() = 0;

    void select() { set(CS); }
    void deselect() { set(0); }
    bool clock(bool bit)
    {
        uint32_t di = bit ? DI : 0;
        set(CS | di);
        set(CS | SK | di);
        bool seen = dout();
        set(CS | di);
        return seen;
    }
    void send(uint32_t bits, unsigned n)
    {
        for (unsigned i = n; i-- > 0;) clock(bits >> i & 1);
    }
    uint16_t read_word(unsigned abits, unsigned address)
    {
        select();
        send(0b110, 3);
        send(address, abits);
        uint16_t w = 0;
        for (int i = 0; i < 16; ++i) w = static_cast<uint16_t>(w << 1 | clock(false));
        deselect();
        return w;
    }
    void ewen(unsigned abits)
    {
        select();
        send(0b100, 3);
        send(0b11u << (abits - 2), abits);
        deselect();
    }
    // The WRITE instruction; the part's cycle starts as CS falls.
    void write_word(unsigned abits, unsigned address, uint16_t value)
    {
        select();
        send(0b101, 3);
        send(address, abits);
        send(value, 16);
        deselect();
    }
};

// The byte-wide control register at port.
class ByteWire : public Wire {
public:
    explicit ByteWire(uint16_t port) : port_(port) {}
    void set(uint32_t lines) override { myoutpb(port_, static_cast<uint8_t>(lines)); }
    bool dout() override { return myinpb(port_) & DO; }

private:
    uint16_t port_;
};

// EECD through IOADDR/IODATA at EEPORT; `keep` rides along with every write
// (REQ, once software has asked for the lines).
class EecdWire : public Wire {
public:
    explicit EecdWire(uint32_t held) : keep(held) {}
    void set(uint32_t lines) override { myoutpdw(0x10, keep | lines); }
    bool dout() override { return myinpdw(0x10) & DO; }
    uint32_t keep;
};

}  // namespace simtest
