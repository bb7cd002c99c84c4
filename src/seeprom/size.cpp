// EEPROM size: 64 words with 6 address bits (93C46) or 256 words with 8
// (93C66).
#include "adapter/adapter.h"
#include "adapter/family.h"
#include "seeprom/lines.h"

namespace {

void SetGeometry(bool large)
{
    EEPROM_Type = large ? 1 : 0;
    ROMSize = large ? 256 : 64;
}

// A READ with DI held high: the part answers with its dummy zero right after
// the last address bit, so the clock on which DO first reads low counts the
// address bits. No zero within 8 clocks (no part fitted) counts as 6.
void ProbeByteRegister()
{
    uint8_t image = 0;
    int AddressBit = 6;
    OutOPCode559(seeprom::kOpRead, &image);
    for (int i = 0; i < 8; ++i) {
        seeprom::ClockBit(true, image);
        bool high = (myinpb(EEPORT) & EE_DO) != 0;
        Delay(10);
        if (!high) {
            AddressBit = i + 1;
            break;
        }
    }
    SetGeometry(AddressBit != 6);
    // Let the part finish shifting out its word before CS drops.
    (void)seeprom::ShiftInWord(image);
}

// The controller reads its part's size from straps and reports it in EECD:
// bit 9 on the 82540/82545/82546, bit 10 (address bits) on the 82541/82547,
// which also report an SPI part in bit 13.
void ReadEecdSize(SizeRule rule)
{
    const uint32_t rEECD = myinpdw(EECD_REG);
    if (rule == SizeRule::EecdAddrBits) {
        EEPROM_Spi = (rEECD & EE_TYPE_SPI) != 0 ? 1 : 0;
        SetGeometry((rEECD & EE_ADDR_BITS) != 0);
    } else {
        SetGeometry((rEECD & EE_SIZE) != 0);
    }
}

}  // namespace

void GetEEPROMSize()
{
    EEPROM_Spi = 0;
    ClearBus();
    if (IsEecdType(NIC_Type))
        ReadEecdSize(CurrentFamily().size);
    else
        ProbeByteRegister();
    ClearBus();
}
