// Program-wide settings filled from the command line.
#pragma once
#include <cstdint>

// Capacities count the terminator.
constexpr int kEepfileCap = 60;
constexpr int kAdapterNumCap = 10;
constexpr int kPrefixCap = 7;
constexpr int kIdListCap = 40;
constexpr int kFakeIdCap = 20;
constexpr int kLabelCap = 5;

extern uint8_t xPrefix;
extern char prefix[kPrefixCap];
extern uint8_t xID;
extern char sID[kIdListCap];
extern char sFakeID[kFakeIdCap];
extern uint8_t xS;
extern char sS[kLabelCap];

extern const char sVersion[5];
