// EEPROM geometry of the current adapter, set by GetEEPROMSize; how the last
// image write ended; the stop request of a caught signal.
#include "seeprom/seeprom.h"

uint16_t ROMSize = 64;
uint8_t EEPROM_Type = 0;
uint8_t EEPROM_Spi = 0;

uint8_t WriteOutcome = kWriteDone;
uint16_t WordsWritten = 0;
volatile sig_atomic_t StopSignal = 0;
