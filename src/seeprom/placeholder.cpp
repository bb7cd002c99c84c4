// Placeholder until the EEPROM protocol lands; replaced by the real files.
#include "seeprom/seeprom.h"
uint16_t ROMSize = 64;
uint8_t EEPROM_Type = 0;
void ClearBus() {}
void GetEEPROMSize() {}
void WEnable() {}
void WDisable() {}
uint16_t InDatab(uint8_t) { return 0xFFFF; }
uint8_t InDatadw(uint8_t, uint16_t *pData) { *pData = 0xFFFF; return 1; }
uint8_t WriteDatab(const uint16_t *) { return 0; }
uint8_t WriteDatadw(const uint16_t *) { return 0; }
