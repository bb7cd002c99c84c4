#include "adapter/adapter.h"

uint16_t Adapter[kMaxAdapters][3] = {};
uint16_t NIC_Type = 0;
int16_t LanNum = 0;
uint16_t NIC_Device = 0;
