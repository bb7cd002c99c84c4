// Program-wide settings filled from the command line; the adapter layer and
// everything above it read them.
#pragma once
#include <cstdint>

// Capacities count the terminator.
constexpr int kEepfileCap = 60;
constexpr int kAdapterNumCap = 10;
constexpr int kPrefixCap = 7;
constexpr int kIdListCap = 40;
constexpr int kFakeIdCap = 20;
constexpr int kLabelCap = 5;
constexpr int kLedgerCap = 256;
constexpr int kStationCap = 65;  // a host name fits

extern uint8_t xPrefix;
extern char prefix[kPrefixCap];
extern uint8_t xID;
extern char sID[kIdListCap];
extern char sFakeID[kFakeIdCap];
extern uint8_t xS;
extern char sS[kLabelCap];
// --ledger and --station: where programmed ports are recorded, and by whom.
extern uint8_t xLedger;
extern char sLedger[kLedgerCap];
extern char sStation[kStationCap];

// "V" and the release: "V0.8".
extern const char sVersion[];
