// PCI scan, supported-device table, adapter table and selection.
#pragma once
#include <cstdint>

constexpr int kMaxAdapters = 10;

// Entry words: port, type code, device ID. A port of 0 marks an empty entry.
extern uint16_t Adapter[kMaxAdapters][3];
// Register flavour of the current adapter: 3, 4 and 5 are the EECD flavour.
extern uint16_t NIC_Type;
extern int16_t LanNum;
// Device ID of the current adapter (entry word 2): which family's rules apply.
extern uint16_t NIC_Device;

void GetBase();
void addAdapter(uint32_t dAddress, uint32_t dRet, int16_t &jx);
uint8_t SetAdapter(const char *AdapterNum);
// EEPORT, NIC_Type and NIC_Device from entry index of the table.
void MakeEntryCurrent(long index);

constexpr bool IsEecdType(uint16_t type) { return type == 3 || type == 4 || type == 5; }
// The ports the flavour drives from EEPORT on: the byte-wide control
// register alone, or IOADDR and IODATA.
constexpr uint16_t RegisterPorts(uint16_t type) { return IsEecdType(type) ? 8 : 1; }
