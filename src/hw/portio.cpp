#include "hw/hw.h"

#include "hw/port.h"

uint16_t EEPORT = 0;

uint8_t myinpb(uint16_t Address) { return port::in8(Address); }

void myoutpb(uint16_t Address, uint8_t bData) { port::out8(Address, bData); }

void InDWord(uint16_t port, uint32_t *value) { *value = port::in32(port); }

void OutDWord(uint16_t port, uint32_t value) { port::out32(port, value); }

// The offset goes to IOADDR before every access: nothing is cached, since the
// controller's own driver may have moved IOADDR in between.
uint32_t myinpdw(uint32_t Address)
{
    uint32_t value;
    OutDWord(EEPORT, Address);
    InDWord(static_cast<uint16_t>(EEPORT + 4), &value);
    return value;
}

void myoutpdw(uint32_t Address, uint32_t dwData)
{
    OutDWord(EEPORT, Address);
    OutDWord(static_cast<uint16_t>(EEPORT + 4), dwData);
}

// A byte write to port 0x80 takes about 1 us on PC hardware whatever the CPU
// speed; where it is faster, the backend holds the wait to that 1 us a write
// as a floor, counted from the start of the wait.
void Delay(uint16_t Time)
{
    uint64_t began = port::pace_begin();
    uint16_t count = static_cast<uint16_t>(Time * delaytimes);
    uint8_t mark = static_cast<uint8_t>(count);
    while (count != 0) {
        port::out8(0x80, mark);
        --count;
    }
    port::pace_end(began, static_cast<uint32_t>(Time) * delaytimes);
}
