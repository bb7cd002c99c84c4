// Port I/O and controller register access: the only way the program reaches the machine.
#pragma once
#include <cstdint>

// Port of the current adapter: the byte-wide EEPROM control register, or the
// controller's IOADDR register (IODATA is at EEPORT + 4).
extern uint16_t EEPORT;
// Writes to port 0x80 per unit of Delay's Time.
constexpr uint8_t delaytimes = 2;

uint8_t myinpb(uint16_t Address);
void myoutpb(uint16_t Address, uint8_t bData);
void InDWord(uint16_t port, uint32_t *value);
void OutDWord(uint16_t port, uint32_t value);
// Indirect access to a 32-bit controller register through IOADDR/IODATA.
uint32_t myinpdw(uint32_t Address);
void myoutpdw(uint32_t Address, uint32_t dwData);
// Busy wait of Time units, about 2 us each.
void Delay(uint16_t Time);
