// Program-wide values back to their start-up state, for hosts that run
// macstamp_main more than once in one process.
#include "adapter/adapter.h"
#include "adapter/places.h"
#include "hw/hw.h"
#include "run/keyin.h"
#include "run/run.h"
#include "run/signals.h"
#include "seeprom/seeprom.h"
#include "settings/settings.h"

void ResetProgramState()
{
    xPrefix = 0;
    prefix[0] = '\0';
    xID = 0;
    sID[0] = '\0';
    sFakeID[0] = '\0';
    xS = 0;
    sS[0] = '\0';
    xLedger = 0;
    sLedger[0] = '\0';
    sStation[0] = '\0';
    for (auto &entry : Adapter)
        for (uint16_t &word : entry) word = 0;
    for (AdapterPlace &place : AdapterPlaces) place = {};
    NIC_Type = 0;
    NIC_Device = 0;
    LanNum = 0;
    EEPORT = 0;
    ROMSize = 64;
    EEPROM_Type = 0;
    EEPROM_Spi = 0;
    ResetStop();
    ConsoleInputReset();
}
