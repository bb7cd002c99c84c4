#include "settings/settings.h"

#include "settings/release.h"

uint8_t xPrefix = 0;
char prefix[kPrefixCap] = "";
uint8_t xID = 0;
char sID[kIdListCap] = "";
char sFakeID[kFakeIdCap] = "";
uint8_t xS = 0;
char sS[kLabelCap] = "";
uint8_t xLedger = 0;
char sLedger[kLedgerCap] = "";
char sStation[kStationCap] = "";

const char sVersion[] = "V" MACSTAMP_VERSION;
