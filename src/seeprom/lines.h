// The control register as the EEPROM code sees it, written once over the
// register width: uint8_t is the byte-wide register at EEPORT, uint32_t is
// EECD reached through IOADDR/IODATA. Private to src/seeprom.
#pragma once
#include <cstdint>

#include "hw/hw.h"
#include "seeprom/seeprom.h"

namespace seeprom {

template <class Image>
Image ReadCtrl();

template <>
inline uint8_t ReadCtrl<uint8_t>()
{
    return myinpb(EEPORT);
}

template <>
inline uint32_t ReadCtrl<uint32_t>()
{
    return myinpdw(EECD_REG);
}

inline void WriteCtrl(uint8_t value) { myoutpb(EEPORT, value); }
inline void WriteCtrl(uint32_t value) { myoutpdw(EECD_REG, value); }

template <class Image>
constexpr void SetBits(Image &w, uint32_t mask)
{
    w = static_cast<Image>(w | mask);
}

template <class Image>
constexpr void ClearBits(Image &w, uint32_t mask)
{
    w = static_cast<Image>(w & ~mask);
}

// One bit into the part. DI settles for 10 units before SK rises and only
// changes while SK is low; the part samples DI on the rising edge. The caller
// decides what follows the falling edge, so there is no wait after it.
template <class Image>
void ClockBit(bool bit, Image &w)
{
    if (bit)
        SetBits(w, EE_DI);
    else
        ClearBits(w, EE_DI);
    WriteCtrl(w);
    Delay(10);
    SetBits(w, EE_SK);
    WriteCtrl(w);
    Delay(10);
    ClearBits(w, EE_SK);
    WriteCtrl(w);
}

// One bit out of the part: it shifts the next bit onto DO on the rising edge,
// so DO is sampled halfway through the high phase.
template <class Image>
bool ClockIn(Image &w)
{
    SetBits(w, EE_SK);
    WriteCtrl(w);
    Delay(5);
    bool bit = (ReadCtrl<Image>() & EE_DO) != 0;
    Delay(5);
    ClearBits(w, EE_SK);
    WriteCtrl(w);
    Delay(10);
    return bit;
}

// Sixteen clocks in, the first bit from the part ending in bit 15.
template <class Image>
uint16_t ShiftInWord(Image &w)
{
    uint16_t data = 0;
    for (int i = 0; i < 16; ++i) {
        data = static_cast<uint16_t>(data << 1);
        if (ClockIn(w)) data |= 1;
    }
    return data;
}

// Sixteen clocks per word after one READ: with CS held high the part goes on
// from each word into the next, so a run of words costs no further
// instruction, address or dummy bit.
template <class Image>
void ReadRun(uint8_t Address, uint16_t count, uint16_t *pData, Image image);

// The flavour's named primitive, picked by the width of the caller's image.
inline void OutOPCode(uint8_t op, uint8_t *xCTRL) { OutOPCode559(op, xCTRL); }
inline void OutOPCode(uint8_t op, uint32_t *xCTRL) { OutOPCode544(op, xCTRL); }
inline void OutAddress(uint8_t a, uint8_t *xCTRL) { OutAddress559(a, xCTRL); }
inline void OutAddress(uint8_t a, uint32_t *xCTRL) { OutAddress544(a, xCTRL); }
inline void OutData(uint16_t d, uint8_t *xCTRL) { OutData559(d, xCTRL); }
inline void OutData(uint16_t d, uint32_t *xCTRL) { OutData544(d, xCTRL); }
inline uint8_t WaitUntilOK(uint8_t *xCTRL) { return WaitUntilOKb(xCTRL); }
inline uint8_t WaitUntilOK(uint32_t *xCTRL) { return WaitUntilOKdw(xCTRL); }

// Set by the completion wait when it gave up with the part still showing busy
// (" Timeout2!"): its write cycle may still run, and it takes no instruction
// until the cycle ends.
extern bool BusyAtTimeout;

// Microwire instructions: start bit and two opcode bits in bits 7 to 5.
constexpr uint8_t kOpRead = 0xC0;
constexpr uint8_t kOpWrite = 0xA0;
constexpr uint8_t kOpEwenEwds = 0x80;

template <class Image>
void ReadRun(uint8_t Address, uint16_t count, uint16_t *pData, Image image)
{
    ClearBus();
    OutOPCode(kOpRead, &image);
    OutAddress(Address, &image);
    for (uint16_t i = 0; i < count; ++i) pData[i] = ShiftInWord(image);
    ClearBus();
}

}  // namespace seeprom
