// Clocking primitives, checked on the exact port accesses they make.
#include <functional>

#include "one_controller.h"
#include "seeprom/seeprom.h"

namespace seeprom_test {
namespace {

using Kind = sim::PortAccess::Kind;

// What a recorded run did to the bus, split into control register traffic, pacing writes and the
// bits a part would have clocked in.
struct Trace {
    std::vector<uint32_t> ctrl_writes;  // values written to the control register
    int ctrl_reads = 0;
    uint32_t last_read = 0;
    int delay_writes = 0;  // port 0x80
    std::string bits;      // DI at each SK rise while CS is high
};

// Sorts the accesses by port: 0x80 is pacing, the flavour's own register is control traffic, and
// the rest, such as writes to the EECD address port, is dropped. The before argument is the
// register value ahead of the first write, needed to judge whether that write raises SK.
Trace Analyse(Flavour f, const std::vector<sim::PortAccess> &acc, uint32_t before)
{
    Trace t;
    uint16_t ctrl = f == Flavour::Byte ? kBytePort : kIoData;
    uint32_t prev = before;
    for (const auto &a : acc) {
        bool write = a.kind == Kind::Out8 || a.kind == Kind::Out32;
        if (a.port == 0x80 && a.kind == Kind::Out8) {
            ++t.delay_writes;
        } else if (a.port == ctrl && write) {
            t.ctrl_writes.push_back(a.value);
            // A bit counts only where SK goes from low to high with CS set, and DI is taken from
            // that same write. Writing CS+DI, CS+DI+SK, CS+DI therefore adds a single '1'.
            if ((a.value & EE_CS) && (a.value & EE_SK) && !(prev & EE_SK)) t.bits += (a.value & EE_DI) ? '1' : '0';
            prev = a.value;
        } else if (a.port == ctrl) {
            ++t.ctrl_reads;
            t.last_read = a.value;
        }
    }
    return t;
}

// One primitive in both register flavours with the traffic expected of it. The same figures must
// hold for the 8-bit and the 32-bit image.
struct PrimitiveCase {
    const char *name;
    // Sets the address length: 0 sends six bits, 1 and 2 send eight.
    uint8_t eeprom_type;
    bool cs_before;  // the address and data bits go out with CS already high
    std::function<void(uint8_t *)> byte;
    std::function<void(uint32_t *)> eecd;
    int writes;
    // Delay units, each of which shows up as two writes to port 0x80.
    int units;
    std::string bits;
};

// Each clock costs three register writes: four clocks make 12 for an opcode, six or eight make 18
// or 24 for an address, and sixteen plus one closing write make 49 for data. An address shorter
// than its byte drops the top bits, so 0x45 goes out as 000101.
const PrimitiveCase kPrimitives[] = {
    // The leading clock carries DI low from the image, then start bit and opcode.
    {"opcode A0", 0, false, [](uint8_t *x) { OutOPCode559(0xA0, x); }, [](uint32_t *x) { OutOPCode544(0xA0, x); }, 12,
     95, "0101"},
    {"opcode C0", 0, false, [](uint8_t *x) { OutOPCode559(0xC0, x); }, [](uint32_t *x) { OutOPCode544(0xC0, x); }, 12,
     95, "0110"},
    {"opcode BF", 0, false, [](uint8_t *x) { OutOPCode559(0xBF, x); }, [](uint32_t *x) { OutOPCode544(0xBF, x); }, 12,
     95, "0101"},
    {"6-bit address 3F", 0, true, [](uint8_t *x) { OutAddress559(0x3F, x); },
     [](uint32_t *x) { OutAddress544(0x3F, x); }, 18, 130, "111111"},
    {"6-bit address C0", 0, true, [](uint8_t *x) { OutAddress559(0xC0, x); },
     [](uint32_t *x) { OutAddress544(0xC0, x); }, 18, 130, "000000"},
    {"6-bit address 45", 0, true, [](uint8_t *x) { OutAddress559(0x45, x); },
     [](uint32_t *x) { OutAddress544(0x45, x); }, 18, 130, "000101"},
    {"8-bit address A5", 1, true, [](uint8_t *x) { OutAddress559(0xA5, x); },
     [](uint32_t *x) { OutAddress544(0xA5, x); }, 24, 170, "10100101"},
    {"address FF, type 2 also 8 bits", 2, true, [](uint8_t *x) { OutAddress559(0xFF, x); },
     [](uint32_t *x) { OutAddress544(0xFF, x); }, 24, 170, "11111111"},
    {"data 8001", 0, true, [](uint8_t *x) { OutData559(0x8001, x); }, [](uint32_t *x) { OutData544(0x8001, x); }, 49,
     340, "1000000000000001"},
    {"data 5AC3", 0, true, [](uint8_t *x) { OutData559(0x5AC3, x); }, [](uint32_t *x) { OutData544(0x5AC3, x); }, 49,
     340, "0101101011000011"},
};

class PrimitiveTest : public BenchTest {
protected:
    // Runs one primitive on a recorded machine and returns what it did; the
    // image afterwards is left in *after.
    Trace Run(Flavour f, const PrimitiveCase &c, uint32_t image, uint32_t *after)
    {
        Load(f);
        // Has to follow Load, which sets the type from the part's size and would overwrite the
        // case's value.
        EEPROM_Type = c.eeprom_type;
        // Switched on only now, so that the trace holds the primitive alone and none of the setup.
        machine_->record_accesses = true;
        if (f == Flavour::Byte) {
            uint8_t b = static_cast<uint8_t>(image);
            c.byte(&b);
            *after = b;
        } else {
            c.eecd(&image);
            *after = image;
        }
        machine_->record_accesses = false;
        return Analyse(f, machine_->accesses, image);
    }
};

TEST_F(PrimitiveTest, WritesWaitsAndBitsOnTheLine)
{
    for (Flavour f : {Flavour::Byte, Flavour::Eecd}) {
        for (const auto &c : kPrimitives) {
            SCOPED_TRACE(std::string(Name(f)) + " " + c.name);
            // In the EECD flavour the image carries REQ, GNT, PRES and SIZE.
            uint32_t high = f == Flavour::Eecd ? 0x3C0u : 0u;
            uint32_t image = high | (c.cs_before ? EE_CS : 0u);
            uint32_t after = 0;
            Trace t = Run(f, c, image, &after);
            EXPECT_EQ(static_cast<int>(t.ctrl_writes.size()), c.writes);
            // For an opcode, 95 units must appear as 190 writes.
            EXPECT_EQ(t.delay_writes, 2 * c.units);
            EXPECT_EQ(t.ctrl_reads, 0) << "a clocking primitive read the register";
            EXPECT_EQ(t.bits, c.bits);
            // Stops here on an empty list, because back() below needs at least one element.
            ASSERT_FALSE(t.ctrl_writes.empty());
            EXPECT_EQ(after, t.ctrl_writes.back()) << "image is not the last value written";
            // SK must end low and CS high, so that the next primitive can carry on within the same
            // command.
            EXPECT_EQ(after & EE_SK, 0u);
            EXPECT_NE(after & EE_CS, 0u);
            // Only the three line bits may change. A primitive that lost the others would withdraw
            // the EECD request in the middle of a command.
            for (uint32_t v : t.ctrl_writes) ASSERT_EQ(v & ~(EE_SK | EE_CS | EE_DI), high) << std::hex << v;
        }
    }
}

// The DI level in the image is what the next step starts from. Opcode 0xA0 sends 101 and leaves DI
// high, 0x80 sends 100 and leaves it low. Data 0xFFFF ends on a one, yet DI must be low
// afterwards.
TEST_F(PrimitiveTest, DiLevelLeftBehind)
{
    struct {
        const char *name;
        std::function<void(uint8_t *)> fn;
        bool di;
    } cases[] = {
        {"opcode A0 leaves bit 5", [](uint8_t *x) { OutOPCode559(0xA0, x); }, true},
        {"opcode 80", [](uint8_t *x) { OutOPCode559(0x80, x); }, false},
        {"opcode C0", [](uint8_t *x) { OutOPCode559(0xC0, x); }, false},
        {"address ends on A0", [](uint8_t *x) { OutAddress559(0x01, x); }, true},
        {"data ends with DI low", [](uint8_t *x) { OutData559(0xFFFF, x); }, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Load(Flavour::Byte);
        uint8_t image = EE_CS;
        c.fn(&image);
        EXPECT_EQ((image & EE_DI) != 0, c.di);
    }
}

// Bits 4 to 0 of the opcode byte never reach the line: not even the timing
// of the writes may differ.
TEST_F(PrimitiveTest, OpcodeLowBitsAreIgnored)
{
    // Returns every access as port and value in order. The port 0x80 writes are among them, so a
    // difference in waiting shows up as well as one in the bits.
    auto record = [this](uint8_t op) {
        Load(Flavour::Eecd);
        machine_->record_accesses = true;
        uint32_t image = 0x3C0;
        OutOPCode544(op, &image);
        std::vector<std::pair<uint16_t, uint32_t>> seq;
        for (const auto &a : machine_->accesses) seq.emplace_back(a.port, a.value);
        return seq;
    };
    // 0xBF and 0xA0 share the top bits 101 and differ in all five low bits.
    EXPECT_EQ(record(0xBF), record(0xA0));
}

TEST_F(PrimitiveTest, ClearBus)
{
    // Byte register: 0x00 whatever it held, then wait 10.
    Load(Flavour::Byte);
    // Leaves the low three bits set, so that a ClearBus that writes nothing or keeps old bits is
    // caught.
    machine_->out8(kBytePort, 0x07);
    machine_->record_accesses = true;
    ClearBus();
    Trace t = Analyse(Flavour::Byte, machine_->accesses, 0x07);
    EXPECT_EQ(t.ctrl_writes, std::vector<uint32_t>{0x00});
    EXPECT_EQ(t.ctrl_reads, 0);
    EXPECT_EQ(t.delay_writes, 20);

    // EECD: the line bits drop, REQ and the rest go back as read.
    Load(Flavour::Eecd);
    // EECD is reached in two steps: its offset goes to the address port, then its value through
    // the data port.
    machine_->out32(kIoAddr, EECD_REG);
    // REQ is set along with the line bits to tell apart what ClearBus must drop and what it must
    // keep.
    machine_->out32(kIoData, EE_REQ | EE_CS | EE_SK | EE_DI);
    ASSERT_NE(Eecd() & EE_GNT, 0u) << "the controller should grant at once";
    machine_->record_accesses = true;
    ClearBus();
    t = Analyse(Flavour::Eecd, machine_->accesses, 0);
    EXPECT_EQ(t.ctrl_reads, 1);
    EXPECT_NE(t.last_read & EE_REQ, 0u);
    ASSERT_EQ(t.ctrl_writes.size(), 1u);
    // The low four bits are cleared and the rest is written back as read, so 0x3C7 would become
    // 0x3C0.
    EXPECT_EQ(t.ctrl_writes[0], t.last_read & ~0xFu);
    EXPECT_NE(Eecd() & EE_REQ, 0u);
    EXPECT_EQ(t.delay_writes, 20);
}

}  // namespace
}  // namespace seeprom_test
