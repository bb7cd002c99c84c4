// EEPROM geometry of the current adapter, set by GetEEPROMSize.
#include "seeprom/seeprom.h"

uint16_t ROMSize = 64;
uint8_t EEPROM_Type = 0;
