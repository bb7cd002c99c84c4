// Microwire clocking: chip select, opcode, address and data bits. Both
// register flavours run the same code; only the width of the image differs.
#include "adapter/adapter.h"
#include "seeprom/lines.h"

namespace seeprom {
namespace {

template <class Image>
void SendOpcode(uint8_t pDATA, Image *xCTRL)
{
    Image w = *xCTRL;
    SetBits(w, EE_CS);
    WriteCtrl(w);
    Delay(5);
    // A leading clock with DI as it stands: the part ignores zeros ahead of
    // the start bit, so a part left half-way through a frame resynchronises.
    SetBits(w, EE_SK);
    WriteCtrl(w);
    Delay(10);
    ClearBits(w, EE_SK);
    WriteCtrl(w);
    Delay(10);
    for (int i = 0; i < 3; ++i) {
        ClockBit((pDATA & 0x80) != 0, w);
        pDATA = static_cast<uint8_t>(pDATA << 1);
    }
    Delay(10);
    *xCTRL = w;
}

template <class Image>
void SendAddress(uint8_t pDATA, Image *xCTRL)
{
    int bits = EEPROM_Type == 0 ? 6 : 8;
    // A 93C46 takes A5..A0: line them up with bit 7, dropping bits 7 and 6.
    if (bits == 6) pDATA = static_cast<uint8_t>(pDATA << 2);
    Image w = *xCTRL;
    for (int i = 0; i < bits; ++i) {
        ClockBit((pDATA & 0x80) != 0, w);
        pDATA = static_cast<uint8_t>(pDATA << 1);
    }
    Delay(10);
    *xCTRL = w;
}

template <class Image>
void SendData(uint16_t oDATA, Image *xCTRL)
{
    Image w = *xCTRL;
    for (int i = 0; i < 16; ++i) {
        ClockBit((oDATA & 0x8000) != 0, w);
        oDATA = static_cast<uint16_t>(oDATA << 1);
    }
    Delay(10);
    ClearBits(w, EE_DI);
    WriteCtrl(w);
    Delay(10);
    *xCTRL = w;
}

}  // namespace
}  // namespace seeprom

void ClearBus()
{
    if (IsEecdType(NIC_Type)) {
        // Only the line bits change: REQ, GNT and the rest go back as read, so
        // a ClearBus inside a granted access keeps the grant.
        uint32_t value = myinpdw(EECD_REG);
        myoutpdw(EECD_REG, value & ~(EE_SK | EE_CS | EE_DI | EE_DO));
    } else {
        myoutpb(EEPORT, 0x00);
    }
    Delay(10);
}

void OutOPCode559(uint8_t pDATA, uint8_t *xCTRL) { seeprom::SendOpcode(pDATA, xCTRL); }
void OutOPCode544(uint8_t pDATA, uint32_t *xCTRL) { seeprom::SendOpcode(pDATA, xCTRL); }
void OutAddress559(uint8_t pDATA, uint8_t *xCTRL) { seeprom::SendAddress(pDATA, xCTRL); }
void OutAddress544(uint8_t pDATA, uint32_t *xCTRL) { seeprom::SendAddress(pDATA, xCTRL); }
void OutData559(uint16_t oDATA, uint8_t *xCTRL) { seeprom::SendData(oDATA, xCTRL); }
void OutData544(uint16_t oDATA, uint32_t *xCTRL) { seeprom::SendData(oDATA, xCTRL); }
